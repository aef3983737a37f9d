/*
 * Turns the objects of a print preview into editable lists of properties and writes the edited
 * lists back. Each property is described once as a TEntry, and small groups for fonts, titles and
 * picture options are lifted into the objects that hold such records. FillInspector reads an
 * object through these descriptions. ApplyInspector first checks the texts, then writes them in
 * the order of the descriptions. The window keeps one waiting list per report object, so typing,
 * picking and dialogs alter only those lists until btnUpdateClick applies them. Deletions wait for
 * that button as well, while new pictures and texts enter the report at once.
 */
#include "output/ui/inspector.h"

#include "model/numberentry.h"
#include "output/ui/printpreviewform.h"
#include "output/ui/reportrender.h"
#include "platform/errors.h"
#include "platform/numberformat.h"
#include "platform/ui/rtf.h"
#include "platform/uiservices.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <type_traits>

namespace output {

namespace {

// The order matters: YesNo and IsYes take position 0 as yes and position 1 as no.
const QStringList kYesNo = {QStringLiteral("Ja"), QStringLiteral("Nein")};
// The position in this list is the number stored in an alignment field, so "Zentriert" stands for
// 2. Reordering the captions would change what existing reports mean.
const QStringList kAlignments = {QStringLiteral("Linksbündig"), QStringLiteral("Rechtsbündig"),
                                 QStringLiteral("Zentriert")};

// Shows a number with two decimals in the German locale, so 12.5 becomes "12,50". ReadNum has to
// accept whatever this produces, because applying parses the text of untouched entries too.
QString Num(Extended value) { return platform::GermanLocale().toString(double(value), 'f', 2); }

// Entries read numbers as every number field of the program does: the
// locale alone would take the "." of "0.123" as a thousands separator.
std::optional<Extended> ReadNum(const QString& text) { return platform::ParseNumber(text); }

// An emptied entry is no number, as it is for the real entries; the other
// whole-number fields would read it as 0, which here would be a font size
// or a column nobody typed.
std::optional<std::int32_t> ReadInt(const QString& text)
{
    // Trimming comes before the test for emptiness, so a text of blanks alone is refused like an
    // empty one.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return model::ReadIntText(trimmed);
}

QString NoRealText(const QString& text) { return QStringLiteral("'%1' ist kein gültiger Gleitkommawert.").arg(text); }

QString NoIntegerText(const QString& text) { return QStringLiteral("'%1' ist kein gültiger Integerwert.").arg(text); }

// The throwing form of ReadNum, for checks and writes. RefusalOf words its refusal with the same
// NoRealText, so the user reads one message whether the text is refused while typing or while
// applying.
Extended ParseNum(const QString& text)
{
    if (const std::optional<Extended> value = ReadNum(text))
        return *value;
    throw platform::EConvertError(NoRealText(text));
}

std::int32_t ParseInt(const QString& text)
{
    if (const std::optional<std::int32_t> value = ReadInt(text))
        return *value;
    throw platform::EConvertError(NoIntegerText(text));
}

// Why a number entry refuses the text; empty when the entry takes it.
QString RefusalOf(const TInspectorInfo& info, const QString& text)
{
    // Only kinds 2 (real number) and 3 (whole number) can be refused here. Choices are tested
    // against their list in TakeValue, and free text passes as it is.
    if (info.kind == 2 && !ReadNum(text))
        return NoRealText(text);
    if (info.kind == 3 && !ReadInt(text))
        return NoIntegerText(text);
    return {};
}

QString YesNo(bool on) { return on ? kYesNo[0] : kYesNo[1]; }

// Anything but the exact text "Ja" counts as no, which includes the empty value of an entry that
// Waiting did not find.
bool IsYes(const TInspectorInfo& info) { return info.value == kYesNo[0]; }

// indexOf gives -1 for a text that is not in the list, and the maximum turns that into 0, the
// first choice. Without it the cast to an unsigned byte would make 255 out of -1.
std::uint8_t ChoiceIndex(const TInspectorInfo& info)
{
    return std::uint8_t(std::max<qsizetype>(0, info.choices.indexOf(info.value)));
}

// The pointer leads into the list itself, so it holds only as long as the list is neither refilled
// nor resized. nullptr means that no entry has this id.
const TInspectorInfo* Find(const TInspectorEntries& e, int id)
{
    for (const TInspectorInfo& info : e) {
        if (info.id == id)
            return &info;
    }
    return nullptr;
}

QStringList FontNames()
{
    QStringList names = QFontDatabase::families();
    std::sort(names.begin(), names.end());
    return names;
}

// Assigns only when the value differs and tells whether it did. Callers collect the answer with
// |=, which evaluates its right side each time; a short-circuiting || would skip the assignment
// once something had changed.
template <class T>
bool Take(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// The width left between the side margins, in millimetres: a page 210 wide with margins of 20 and
// 15 leaves 175. The margins come from the page object, so margins still gathering in a
// TWriteContext do not count yet.
Extended BandWidth(const TPrintPreview& report)
{
    const TPageObject& page = report.Page();
    return Extended(PageLayoutOf(report).fullRect(QPageLayout::Millimeter).width()) - page.LeftMargin()
           - page.RightMargin();
}

// Siblings sorted by caption, compared code unit by code unit.
void SortByCaption(TInspectorEntries& e)
{
    // The whole flat list is sorted, without regard to parents, so a child can stand before its
    // parent; FillTree copes with that. The stable sort keeps entries of equal caption, such as
    // the several "Anzeigen", in the order of their description.
    std::stable_sort(e.begin(), e.end(), [](const TInspectorInfo& a, const TInspectorInfo& b) {
        return QString::compare(a.caption, b.caption, Qt::CaseSensitive) < 0;
    });
}

// ------------------------------------------------------------ the entries
//
// Every entry is described once: its id, where it hangs, caption and kind,
// how it reads its text from the object and how it writes it back. Filling
// and applying both walk the same description, so an entry cannot show one
// field and write another. Entries are described over the record they edit
// (a font, a title, picture options) and lifted into the objects that hold
// such a record.

// What the entries of one object write besides their own fields: values that
// are taken as a whole once every entry has been written.
struct TWriteContext {
    // Width entries ask the report for PageFormatChanged and for the band width while they are
    // written.
    TPrintPreview& report;
    TPageSettings page;      // the page object's entries gather here
    int firstColumn = 0;     // a table window's column range
    int lastColumn = 0;
    bool changed = false;    // a field differed from the entry
};

// One property of a Target. The kinds used here are 1 for a dialog, 2 for a real number, 3 for a
// whole number, 4 for a choice, 6 for free text and 7 for a heading. A parent of -1 means top
// level. An empty read, write or check means there is nothing to do, and callers test for that
// before calling. The builders fill the members by position, so their order must not change
// without changing the builders.
template <class Target>
struct TEntry {
    int id = -1;
    int parent = -1;
    QString caption;
    std::uint8_t kind = 9;
    QString shown;           // the text of headings and dialog entries
    std::function<void(const Target&, TInspectorInfo&)> read;
    std::function<void(Target&, const TInspectorInfo&, TWriteContext&)> write;
    // Refuses a text that the write could not take, before anything is
    // written.
    std::function<void(const TInspectorInfo&, const TPrintPreview&)> check;
};
template <class Target>
using TEntryList = std::vector<TEntry<Target>>;

// The parsed number is dropped on purpose; what counts is the exception that ParseNum throws for a
// bad text.
void CheckNumber(const TInspectorInfo& info, const TPrintPreview&) { ParseNum(info.value); }
void CheckInteger(const TInspectorInfo& info, const TPrintPreview&) { ParseInt(info.value); }

// A field (or a field of a field) of a const or a changeable target.
template <auto... Members>
struct Field {
    // The fold applies the member pointers from left to right, so Field<&Band::dateTime,
    // &Date::kind> on a band gives band.dateTime.kind. Returning auto& keeps the constness of the
    // target, which lets one accessor serve both the const read and the changing write.
    template <class Target>
    auto& operator()(Target& target) const
    {
        return (target .* ... .* Members);
    }
};

// The builders take the field as an accessor (a Field) that answers the
// field of a const or a changeable target alike.
template <class Target>
TEntry<Target> Heading(int id, int parent, const QString& caption, const QString& shown)
{
    // Kind 7 can be neither typed into nor opened, it just groups other entries. TitleEntries
    // gives its heading a write of its own afterwards.
    return {id, parent, caption, 7, shown, {}, {}, {}};
}

// Kind 1 is opened by a double click and handled in EditProperty, which picks the dialog by the
// caption. Changing a caption here therefore means changing the comparison there. The caller adds
// the write that takes up what the dialog left behind.
template <class Target>
TEntry<Target> DialogEntry(int id, int parent, const QString& caption, const QString& shown)
{
    return {id, parent, caption, 1, shown, {}, {}, {}};
}

// Works for bool and for number fields alike: a value other than zero shows as "Ja", and writing
// stores 1 or 0 in the field's own type. Value is derived from the accessor so that Take sees the
// same type on both sides.
template <class Target, class Access>
TEntry<Target> YesNoEntry(int id, int parent, const QString& caption, Access field)
{
    using Value = std::remove_cvref_t<decltype(field(std::declval<Target&>()))>;
    return {id, parent, caption, 4, {},
            [field](const Target& o, TInspectorInfo& info) {
                info.value = YesNo(field(o));
                info.choices = kYesNo;
            },
            [field](Target& o, const TInspectorInfo& info, TWriteContext& c) {
                c.changed |= Take(field(o), Value(IsYes(info) ? 1 : 0));
            },
            {}};
}

// The field holds a position in choices, so an alignment of 2 shows "Zentriert" and is written
// back as 2. A position beyond the list shows as an empty text, since QStringList::value gives a
// default instead of failing, and ChoiceIndex turns that text into 0.
template <class Target, class Access>
TEntry<Target> ChoiceEntry(int id, int parent, const QString& caption, const QStringList& choices, Access field)
{
    using Value = std::remove_cvref_t<decltype(field(std::declval<Target&>()))>;
    return {id, parent, caption, 4, {},
            [field, choices](const Target& o, TInspectorInfo& info) {
                info.value = choices.value(field(o));
                info.choices = choices;
            },
            [field](Target& o, const TInspectorInfo& info, TWriteContext& c) {
                c.changed |= Take(field(o), Value(ChoiceIndex(info)));
            },
            {}};
}

// The check parses the same text as the write, so a text that passed the check cannot make the
// write throw halfway through an object.
template <class Target, class Access>
TEntry<Target> NumberEntry(int id, int parent, const QString& caption, Access field)
{
    return {id, parent, caption, 2, {},
            [field](const Target& o, TInspectorInfo& info) { info.value = Num(field(o)); },
            [field](Target& o, const TInspectorInfo& info, TWriteContext& c) {
                c.changed |= Take(field(o), Extended(ParseNum(info.value)));
            },
            CheckNumber};
}

// The limits act when the entry is written, not when it is typed. With the limits 1 and 400 of the
// font size, a typed 0 is stored as 1 and a typed 500 as 400, and the corrected number appears
// once the entries are read again.
template <class Target, class Access>
TEntry<Target> IntegerEntry(int id, int parent, const QString& caption, Access field, int low = INT_MIN,
                            int high = INT_MAX)
{
    return {id, parent, caption, 3, {},
            [field](const Target& o, TInspectorInfo& info) { info.value = QString::number(field(o)); },
            [field, low, high](Target& o, const TInspectorInfo& info, TWriteContext& c) {
                c.changed |= Take(field(o), std::clamp(ParseInt(info.value), low, high));
            },
            CheckInteger};
}

// Kind 6 accepts any text, an empty one included, so it needs no check.
template <class Target, class Access>
TEntry<Target> TextEntry(int id, int parent, const QString& caption, Access field)
{
    return {id, parent, caption, 6, {},
            [field](const Target& o, TInspectorInfo& info) { info.value = field(o); },
            [field](Target& o, const TInspectorInfo& info, TWriteContext& c) {
                c.changed |= Take(field(o), info.value);
            },
            {}};
}

// A colour picked in the colour dialog waits in the entry's data.
template <class Target, class Access>
TEntry<Target> ColourEntry(int id, int parent, const QString& caption, Access field, bool showsColour)
{
    // The row keeps showing "(Farbauswahl)"; the colour itself travels as a decimal number in
    // data. With showsColour false, data stays empty until a colour is picked, and the write then
    // leaves the field alone.
    TEntry<Target> entry = DialogEntry<Target>(id, parent, caption, QStringLiteral("(Farbauswahl)"));
    if (showsColour)
        entry.read = [field](const Target& o, TInspectorInfo& info) { info.data = QString::number(field(o)); };
    entry.write = [field](Target& o, const TInspectorInfo& info, TWriteContext& c) {
        if (!info.data.isEmpty())
            c.changed |= Take(field(o), ParseInt(info.data));
    };
    return entry;
}

// The entries of a record, at ids from `at` on, under `parent`, in an outer
// target that holds the record.
template <class Outer, class Inner, class Access>
void Lift(TEntryList<Outer>& out, const TEntryList<Inner>& group, int at, int parent, Access access)
{
    // Ids inside a group start at 0 and shift by `at`; a group's top entries hang under `parent`.
    // For example, "Fett" is entry 5 under 4 in the font group. Lifted to 4 in a title it becomes
    // 9 under 8, and with that title lifted to 18 in a table it becomes 27 under 26. Whoever lifts
    // a group must leave as many free ids as the group uses.
    for (const TEntry<Inner>& entry : group) {
        // The check moves over unchanged because it sees only the entry and the report, not the
        // target.
        TEntry<Outer> lifted{at + entry.id, entry.parent < 0 ? parent : at + entry.parent, entry.caption,
                             entry.kind, entry.shown, {}, {}, entry.check};
        // An empty function has to stay empty, since callers take that as a sign to skip it; a
        // wrapper around an empty std::function would throw when called. The wrapper holds copies
        // of the function and the accessor, so it does not depend on the group's lifetime.
        if (entry.read)
            lifted.read = [read = entry.read, access](const Outer& o, TInspectorInfo& info) { read(access(o), info); };
        if (entry.write) {
            lifted.write = [write = entry.write, access](Outer& o, const TInspectorInfo& info, TWriteContext& c) {
                write(access(o), info, c);
            };
        }
        out.push_back(std::move(lifted));
    }
}

// The object as its kind, const or not as it came.
template <class Kind>
struct AsKind {
    // The casts are unchecked. They hold because EntriesOf chooses the kind from the object's own
    // Kind().
    const Kind& operator()(const TPreviewObject& o) const { return static_cast<const Kind&>(o); }
    Kind& operator()(TPreviewObject& o) const { return static_cast<Kind&>(o); }
};

// Shows and changes a single bit of the font's style; the other bits keep their values, so the
// three style entries can be written one after the other. The parent 4 is the heading
// "Schriftstil" of the font group.
template <std::uint8_t Bit>
TEntry<TFontSpec> StyleEntry(int id, const QString& caption)
{
    return {id, 4, caption, 4, {},
            [](const TFontSpec& font, TInspectorInfo& info) {
                info.value = YesNo(font.style & Bit);
                info.choices = kYesNo;
            },
            [](TFontSpec& font, const TInspectorInfo& info, TWriteContext& c) {
                c.changed |= Take(font.style, std::uint8_t(IsYes(info) ? font.style | Bit : font.style & ~Bit));
            },
            {}};
}

// The group is built once and uses the ids 0 to 7, so a lifted font takes eight ids. Besides the
// lifts, FontOfEntries and ShowFont walk the same list to pass a font to the font dialog and back.
const TEntryList<TFontSpec>& FontEntries()
{
    static const TEntryList<TFontSpec> entries = [] {
        TEntryList<TFontSpec> e;
        e.push_back(DialogEntry<TFontSpec>(0, -1, QStringLiteral("Schriftart"), QStringLiteral("(Schriftartdialog)")));
        e.push_back(ColourEntry<TFontSpec>(1, 0, QStringLiteral("Farbe"), Field<&TFontSpec::color>(), true));
        e.push_back(IntegerEntry<TFontSpec>(2, 0, QStringLiteral("Größe"), Field<&TFontSpec::size>(), 1, 400));
        // The name starts as a text entry and becomes a pick list by its kind and its read. The
        // write stays that of TextEntry, so the name itself is stored and not its position in the
        // list.
        TEntry<TFontSpec> name = TextEntry<TFontSpec>(3, 0, QStringLiteral("Name"), Field<&TFontSpec::name>());
        name.kind = 4;
        name.read = [](const TFontSpec& font, TInspectorInfo& info) {
            info.value = font.name;
            info.choices = FontNames();
            // A report can name a font that is not installed here. Putting it first keeps it
            // selectable, and TakeValue, which accepts only listed choices, does not refuse it.
            if (!info.choices.contains(font.name))
                info.choices.prepend(font.name);
        };
        e.push_back(std::move(name));
        e.push_back(Heading<TFontSpec>(4, 0, QStringLiteral("Schriftstil"), QStringLiteral("(Schriftstil)")));
        e.push_back(StyleEntry<StyleBold>(5, QStringLiteral("Fett")));
        e.push_back(StyleEntry<StyleItalic>(6, QStringLiteral("Kursiv")));
        e.push_back(StyleEntry<StyleUnderline>(7, QStringLiteral("Unterstrichen")));
        return e;
    }();
    return entries;
}

// A title takes twelve ids: 0 to 3 for itself and 4 to 11 for its font. The tables, bands and
// pictures below number their entries around that.
const TEntryList<TTitleRecord>& TitleEntries()
{
    static const TEntryList<TTitleRecord> entries = [] {
        TEntryList<TTitleRecord> e;
        // The heading carries a write that runs with each apply. A title already marked as printed
        // therefore counts as a change even when none of its texts was edited.
        TEntry<TTitleRecord> heading = Heading<TTitleRecord>(0, -1, QStringLiteral("Titel"), QStringLiteral("(Titel)"));
        // Applied titles print anew.
        heading.write = [](TTitleRecord& title, const TInspectorInfo&, TWriteContext& c) {
            c.changed |= Take(title.printed, std::uint8_t(0));
        };
        e.push_back(std::move(heading));
        e.push_back(YesNoEntry<TTitleRecord>(1, 0, QStringLiteral("Anzeigen"), Field<&TTitleRecord::shown>()));
        e.push_back(ChoiceEntry<TTitleRecord>(2, 0, QStringLiteral("Ausrichtung"), kAlignments,
                                              Field<&TTitleRecord::alignment>()));
        e.push_back(TextEntry<TTitleRecord>(3, 0, QStringLiteral("Text"), Field<&TTitleRecord::text>()));
        Lift(e, FontEntries(), 4, 0, Field<&TTitleRecord::font>());
        return e;
    }();
    return entries;
}

// The group uses the ids 0 to 3. Bands lift it to 32 and continue with 36, pictures lift it to 5
// and continue with 9.
const TEntryList<TPictureOptions>& PictureOptionEntries()
{
    static const TEntryList<TPictureOptions> entries = [] {
        TEntryList<TPictureOptions> e;
        e.push_back(Heading<TPictureOptions>(0, -1, QStringLiteral("Bildoptionen"), QStringLiteral("(Bildoptionen)")));
        e.push_back(YesNoEntry<TPictureOptions>(1, 0, QStringLiteral("Automatisch anpassen"),
                                                Field<&TPictureOptions::autoSize>()));
        using Options = TPictureOptions;
        e.push_back(NumberEntry<Options>(2, 0, QStringLiteral("Breite [mm]"), Field<&Options::width>()));
        e.push_back(NumberEntry<Options>(3, 0, QStringLiteral("Höhe [mm]"), Field<&Options::height>()));
        return e;
    }();
    return entries;
}

// Indent, space before, page break and visibility of the objects that flow
// with the report (not the page and its bands).
TEntryList<TPreviewObject> FlowEntries()
{
    // These entries go through getters and setters instead of fields, so they leave the context's
    // changed flag alone. ApplyInspector asks the object's Changed() for them. They use the ids 0
    // to 3, which is why the entries of tables, texts and pictures begin at 4.
    TEntryList<TPreviewObject> e;
    auto number = [&e](int id, const QString& caption, Extended (TPreviewObject::*get)() const,
                       void (TPreviewObject::*set)(Extended)) {
        e.push_back({id, -1, caption, 2, {},
                     [get](const TPreviewObject& o, TInspectorInfo& info) { info.value = Num((o.*get)()); },
                     [set](TPreviewObject& o, const TInspectorInfo& info, TWriteContext&) {
                         (o.*set)(ParseNum(info.value));
                     },
                     CheckNumber});
    };
    auto yesNo = [&e](int id, const QString& caption, bool (TPreviewObject::*get)() const,
                      void (TPreviewObject::*set)(bool)) {
        e.push_back({id, -1, caption, 4, {},
                     [get](const TPreviewObject& o, TInspectorInfo& info) {
                         info.value = YesNo((o.*get)());
                         info.choices = kYesNo;
                     },
                     [set](TPreviewObject& o, const TInspectorInfo& info, TWriteContext&) { (o.*set)(IsYes(info)); },
                     {}});
    };
    number(0, QStringLiteral("Abstand Links [mm]"), &TPreviewObject::LeftMargin, &TPreviewObject::SetLeftMargin);
    number(1, QStringLiteral("Abstand vorher [mm]"), &TPreviewObject::SpaceBefore, &TPreviewObject::SetSpaceBefore);
    yesNo(2, QStringLiteral("Seitenumbruch vorher"), &TPreviewObject::PageBreakBefore,
          &TPreviewObject::SetPageBreakBefore);
    yesNo(3, QStringLiteral("Anzeigen"), &TPreviewObject::Visible, &TPreviewObject::SetVisible);
    return e;
}

// Margins and orientation gather in the page settings, which the report
// takes as a whole.
TEntryList<TPageObject> PageEntries()
{
    TEntryList<TPageObject> e;
    e.push_back(Heading<TPageObject>(0, -1, QStringLiteral("Seitenabstände"), QStringLiteral("(Seitenabstände)")));
    auto margin = [&e](int id, const QString& caption, Extended (TPageObject::*get)() const,
                       Extended TPageSettings::*setting) {
        // The write leaves the page object untouched and fills only the context's copy of the
        // settings. ApplyInspector hands that copy over once, after the last entry, so the report
        // does not see a half-changed set of margins.
        e.push_back({id, 0, caption, 2, {},
                     [get](const TPageObject& page, TInspectorInfo& info) { info.value = Num((page.*get)()); },
                     [setting](TPageObject&, const TInspectorInfo& info, TWriteContext& c) {
                         c.page.*setting = ParseNum(info.value);
                     },
                     CheckNumber});
    };
    margin(1, QStringLiteral("Links [mm]"), &TPageObject::LeftMargin, &TPageSettings::LeftMargin);
    margin(2, QStringLiteral("Oben [mm]"), &TPageObject::TopMargin, &TPageSettings::TopMargin);
    margin(3, QStringLiteral("Rechts [mm]"), &TPageObject::RightMargin, &TPageSettings::RightMargin);
    margin(4, QStringLiteral("Unten [mm]"), &TPageObject::BottomMargin, &TPageSettings::BottomMargin);
    const QStringList orientations = {QStringLiteral("Hochformat"), QStringLiteral("Querformat")};
    // The list position is the stored orientation: 0 for "Hochformat", 1 for "Querformat".
    e.push_back({5, -1, QStringLiteral("Seitenausrichtung"), 4, {},
                 [orientations](const TPageObject& page, TInspectorInfo& info) {
                     info.value = orientations.value(page.Orientation());
                     info.choices = orientations;
                 },
                 [](TPageObject&, const TInspectorInfo& info, TWriteContext& c) {
                     c.page.Orientation = ChoiceIndex(info);
                 },
                 {}});
    return e;
}

// A width typed for a table or a text; after another page format the object
// takes the full band whatever the entry says.
template <class Target>
TEntry<Target> WidthEntry(int id)
{
    // Write and check must test the same flag. While PageFormatChanged is set the typed text is
    // neither parsed nor checked, so a text that is no number does not stop the apply then. The
    // object's own Changed() reports the result, not the context.
    return {id, -1, QStringLiteral("Breite [mm]"), 2, {},
            [](const Target& o, TInspectorInfo& info) { info.value = Num(o.width); },
            [](Target& o, const TInspectorInfo& info, TWriteContext& c) {
                o.SetWidth(c.report.PageFormatChanged ? 0 : ParseNum(info.value), BandWidth(c.report));
            },
            [](const TInspectorInfo& info, const TPrintPreview& report) {
                if (!report.PageFormatChanged)
                    ParseNum(info.value);
            }};
}

// One end of a table window's column range: shown from the table, written
// into the pair that TakeColumnRange takes.
TEntry<TTablePreview> ColumnEntry(int id, const QString& caption, std::int32_t TTablePreview::*shown,
                                  int TWriteContext::*typed)
{
    // Two member pointers keep the ends apart: `shown` names the table's field to read, `typed`
    // the place in the context to write. The table's fields change only in TakeColumnRange. The
    // parent 30 is the heading that TableEntries adds just before.
    return {id, 30, caption, 3, {},
            [shown](const TTablePreview& table, TInspectorInfo& info) { info.value = QString::number(table.*shown); },
            [typed](TTablePreview&, const TInspectorInfo& info, TWriteContext& c) { c.*typed = ParseInt(info.value); },
            CheckInteger};
}

// The ids follow one another without overlap: 4 and 5, the font from 6 to 13, the colours from 14
// to 17, the title from 18 to 29 and the column range from 30 to 32. An entry added in between has
// to move the ones after it.
TEntryList<TTablePreview> TableEntries(bool columnRange)
{
    TEntryList<TTablePreview> e;
    e.push_back(WidthEntry<TTablePreview>(4));
    e.push_back(YesNoEntry<TTablePreview>(5, -1, QStringLiteral("Seitenumbruch nach letzter Zeile"),
                                          Field<&TTablePreview::pageBreakAfter>()));
    Lift(e, FontEntries(), 6, -1, Field<&TTablePreview::tableFont>());
    e.push_back(Heading<TTablePreview>(14, -1, QStringLiteral("Farben"), QString()));
    e.push_back(ColourEntry<TTablePreview>(15, 14, QStringLiteral("Farbe der festen Zellen"),
                                           Field<&TTablePreview::fixedColor>(), false));
    e.push_back(ColourEntry<TTablePreview>(16, 14, QStringLiteral("Farbe von negativen Werten"),
                                           Field<&TTablePreview::negativeColor>(), false));
    e.push_back(ColourEntry<TTablePreview>(17, 14, QStringLiteral("Farbe von Ergebniszeilen"),
                                           Field<&TTablePreview::resultColor>(), false));
    Lift(e, TitleEntries(), 18, -1, Field<&TTablePreview::title>());
    if (columnRange) {
        // The pair is taken together once both are written (TakeColumnRange).
        e.push_back(Heading<TTablePreview>(30, -1, QStringLiteral("zu druckende Spalten"), QString()));
        e.push_back(ColumnEntry(31, QStringLiteral("erste Spalte"), &TTablePreview::firstColumn,
                                &TWriteContext::firstColumn));
        e.push_back(ColumnEntry(32, QStringLiteral("letzte Spalte"), &TTablePreview::lastColumn,
                                &TWriteContext::lastColumn));
    }
    return e;
}

// A text object takes rich text the editor left in the entry or a file to
// load; either replaces the whole text.
bool TakeRichText(TTextPreview& text, const QByteArray& bytes)
{
    // The bytes are loaded into a scratch document and saved again, so the object holds the text
    // as SaveRichText writes it. If loading fails, the object keeps its old text and its old first
    // line.
    QTextDocument document;
    if (!platform::ui::LoadRichText(document, bytes))
        return false;
    text.rtf = platform::ui::SaveRichText(document);
    // The first line is the plain text of the document's first block and has to be renewed
    // together with the rich text.
    text.firstLine = document.begin().text();
    return true;
}

// EditProperty uses these two ids to let the latest choice win: an edit clears a waiting file and
// a file clears a waiting edit. They stay valid in the object's list because EntriesOf lifts the
// text entries by 0.
constexpr int kTextEditorEntry = 4;
constexpr int kTextFileEntry = 5;

TEntryList<TTextPreview> TextEntries()
{
    TEntryList<TTextPreview> e;
    TEntry<TTextPreview> edited = DialogEntry<TTextPreview>(kTextEditorEntry, -1, QStringLiteral("Text bearbeiten"),
                                                            QStringLiteral("(Texteditor)"));
    // Empty data means that the editor was not used, so the text stays. The data was made from
    // bytes with fromLatin1, which maps each byte to one character, so toLatin1 gives the same
    // bytes back.
    edited.write = [](TTextPreview& text, const TInspectorInfo& info, TWriteContext& c) {
        if (!info.data.isEmpty())
            c.changed |= TakeRichText(text, info.data.toLatin1());
    };
    e.push_back(std::move(edited));
    TEntry<TTextPreview> file = DialogEntry<TTextPreview>(kTextFileEntry, -1, QStringLiteral("Text laden"), QString());
    // The file is read when the changes are applied, not when it is chosen. If no file was chosen,
    // or it has disappeared or cannot be opened by then, the text stays as it is and no message
    // appears.
    file.write = [](TTextPreview& text, const TInspectorInfo& info, TWriteContext& c) {
        if (info.value.isEmpty() || !QFileInfo(info.value).isFile())
            return;
        QFile in(info.value);
        if (in.open(QIODevice::ReadOnly))
            c.changed |= TakeRichText(text, in.readAll());
    };
    e.push_back(std::move(file));
    e.push_back(WidthEntry<TTextPreview>(6));
    return e;
}

bool IsPictureFile(const TInspectorInfo& info) { return !info.value.isEmpty() && QFileInfo(info.value).isFile(); }

// The ids run from 1 to 47: date and time from 1 to 14, page number from 15 to 27, logo from 28 to
// 35 and the text from 36 to 47. The first ones coincide with the ids of FlowEntries, so they rely
// on bands being fixed objects, which get no flow entries.
TEntryList<THeaderFooter> BandEntries()
{
    const QStringList kinds = {QStringLiteral("Datum"), QStringLiteral("Uhrzeit"), QStringLiteral("Datum und Uhrzeit")};
    const QStringList sources = {QStringLiteral("Erstellungsdatum"), QStringLiteral("Druckdatum")};
    const QStringList formats = {QStringLiteral("Ausführlich"), QStringLiteral("Normal")};
    using Band = THeaderFooter;
    using Date = TDateTimeRecord;
    using Pages = TPageRecord;
    TEntryList<Band> e;
    e.push_back(Heading<Band>(1, -1, QStringLiteral("Datum/Uhrzeit"), QStringLiteral("(Datum/Uhrzeit)")));
    e.push_back(ChoiceEntry<Band>(2, 1, QStringLiteral("Art"), kinds, Field<&Band::dateTime, &Date::kind>()));
    e.push_back(
        ChoiceEntry<Band>(3, 1, QStringLiteral("Datum/Zeit von"), sources, Field<&Band::dateTime, &Date::source>()));
    e.push_back(ChoiceEntry<Band>(4, 1, QStringLiteral("Format"), formats, Field<&Band::dateTime, &Date::format>()));
    e.push_back(YesNoEntry<Band>(5, 1, QStringLiteral("Anzeigen"), Field<&Band::dateTime, &Date::shown>()));
    e.push_back(ChoiceEntry<Band>(6, 1, QStringLiteral("Ausrichtung"), kAlignments,
                                  Field<&Band::dateTime, &Date::alignment>()));
    Lift(e, FontEntries(), 7, 1, Field<&Band::dateTime, &Date::font>());

    e.push_back(Heading<Band>(15, -1, QStringLiteral("Seitenzahlen"), QStringLiteral("(Seitenzahlen)")));
    e.push_back(YesNoEntry<Band>(16, 15, QStringLiteral("Anzeigen"), Field<&Band::pageNumber, &Pages::shown>()));
    e.push_back(ChoiceEntry<Band>(17, 15, QStringLiteral("Ausrichtung"), kAlignments,
                                  Field<&Band::pageNumber, &Pages::alignment>()));
    e.push_back(
        IntegerEntry<Band>(18, 15, QStringLiteral("Beginnen mit"), Field<&Band::pageNumber, &Pages::startNumber>()));
    e.push_back(TextEntry<Band>(19, 15, QStringLiteral("Text"), Field<&Band::pageNumber, &Pages::prefix>()));
    Lift(e, FontEntries(), 20, 15, Field<&Band::pageNumber, &Pages::font>());

    e.push_back(Heading<Band>(28, -1, QStringLiteral("Logo"), QStringLiteral("(Logo)")));
    e.push_back(YesNoEntry<Band>(29, 28, QStringLiteral("Anzeigen"), Field<&Band::logoShown>()));
    e.push_back(ChoiceEntry<Band>(30, 28, QStringLiteral("Ausrichtung"), kAlignments, Field<&Band::logoAlignment>()));
    TEntry<Band> logo = DialogEntry<Band>(31, 28, QStringLiteral("Bild laden"), QString());
    // Only a bitmap serves as a logo; anything else leaves the logo as it was.
    logo.write = [](Band& band, const TInspectorInfo& info, TWriteContext& c) {
        if (!IsPictureFile(info))
            return;
        const TPictureData picture = ReadPictureFile(info.value);
        if (picture.kind == KindBitmap && !picture.bytes.isEmpty())
            c.changed |= Take(band.logo, picture.bytes);
    };
    e.push_back(std::move(logo));
    Lift(e, PictureOptionEntries(), 32, 28, Field<&Band::logoOptions>());
    Lift(e, TitleEntries(), 36, -1, Field<&Band::text>());
    return e;
}

// Reads the file or throws, so callers get a picture with bytes in it. The reader's own
// explanation, if there is one, follows on a second line of the message.
TPictureData ReadPictureEntry(const TInspectorInfo& info)
{
    TPictureData data = ReadPictureFile(info.value);
    if (data.bytes.isEmpty())
        throw platform::EConvertError(QStringLiteral("Das Bild \"%1\" kann nicht gelesen werden.").arg(info.value)
                                      + (data.error.isEmpty() ? QString() : QLatin1Char('\n') + data.error));
    return data;
}

TEntryList<TImagePreview> PictureEntries()
{
    TEntryList<TImagePreview> e;
    TEntry<TImagePreview> file = DialogEntry<TImagePreview>(4, -1, QStringLiteral("Bild laden"), QString());
    // The file is read here just to find out whether it can be, so an unreadable picture is
    // refused before any other entry of the object has been written. The write reads it again. An
    // empty value means that no new picture was chosen.
    file.check = [](const TInspectorInfo& info, const TPrintPreview&) {
        if (IsPictureFile(info))
            ReadPictureEntry(info);
    };
    file.write = [](TImagePreview& picture, const TInspectorInfo& info, TWriteContext& c) {
        if (!IsPictureFile(info))
            return;
        const TPictureData data = ReadPictureEntry(info);
        // Both lines have to run, so that bytes and extension stay a pair; |= sees to that even
        // when the first one already reported a change.
        c.changed |= Take(picture.picture, data.bytes);
        c.changed |= Take(picture.extension, data.extension);
    };
    e.push_back(std::move(file));
    Lift(e, PictureOptionEntries(), 5, -1, Field<&TImagePreview::options>());
    Lift(e, TitleEntries(), 9, -1, Field<&TImagePreview::title>());
    return e;
}

// Every entry of an object, in the order they are written.
TEntryList<TPreviewObject> EntriesOf(const TPreviewObject& object)
{
    // The flow entries come first with the ids 0 to 3, and the entries of the kind are lifted by 0
    // and keep their own ids. Page and band entries reuse these low ids and depend on IsFixed()
    // being true for them. A kind not named in the switch has just the flow entries, if it is not
    // fixed.
    TEntryList<TPreviewObject> e;
    if (!object.IsFixed())
        e = FlowEntries();
    switch (object.Kind()) {
    case KindPage:
        Lift(e, PageEntries(), 0, -1, AsKind<TPageObject>());
        break;
    case KindTable:
        // A table has a column range to offer only if it can be filled anew, so the presence of
        // refill decides on the entries 30 to 32. TakeColumnRange tests the same member.
        Lift(e, TableEntries(bool(static_cast<const TTablePreview&>(object).refill)), 0, -1, AsKind<TTablePreview>());
        break;
    case KindText:
        Lift(e, TextEntries(), 0, -1, AsKind<TTextPreview>());
        break;
    case KindHeader:
    case KindFooter:
        Lift(e, BandEntries(), 0, -1, AsKind<THeaderFooter>());
        break;
    case KindBitmap:
    case KindMetaFile:
    case KindGrafic:
        Lift(e, PictureEntries(), 0, -1, AsKind<TImagePreview>());
        break;
    default:
        break;
    }
    return e;
}

// The value starts as the fixed text of headings and dialog entries; read, where there is one,
// replaces it or adds data and choices.
template <class Target>
TInspectorInfo ReadEntry(const TEntry<Target>& entry, const Target& target)
{
    TInspectorInfo info;
    info.id = entry.id;
    info.parent = entry.parent;
    info.caption = entry.caption;
    info.kind = entry.kind;
    info.value = entry.shown;
    if (entry.read)
        entry.read(target, info);
    return info;
}

// A table window's column range, taken as a pair once both entries are
// written. The window corrects a range outside its table; the entries show
// the pair it printed.
bool TakeColumnRange(TTablePreview& table, const TWriteContext& c)
{
    if (!table.refill)
        return false;
    // Local copies, because refill may correct them and the corrected pair is what the table
    // keeps. An unchanged range does not refill the table, and when refill gives false the old
    // range stays.
    int first = c.firstColumn;
    int last = c.lastColumn;
    if ((first == table.firstColumn && last == table.lastColumn) || !table.refill(table, first, last))
        return false;
    table.firstColumn = first;
    table.lastColumn = last;
    return true;
}

// The entry of an id as it waits, an empty one when missing.
const TInspectorInfo& Waiting(const TInspectorEntries& e, int id)
{
    // Stands in for a missing id, so that checks and writes need no null test. Its empty value
    // makes a whole-number check refuse the object instead of writing a 0.
    static const TInspectorInfo none{-1, -1, {}, 9, {}, {}, {}};
    const TInspectorInfo* info = Find(e, id);
    return info ? *info : none;
}

// The font a font group's entries describe, over a default font.
TFontSpec FontOfEntries(const TInspectorEntries& e, int at, TPrintPreview& report)
{
    // Runs the ordinary writes of the font group against a local font, so the dialog starts from
    // the waiting entries and not from the report's font. The context is needed only because the
    // writes ask for one, and its changed flag is ignored.
    TFontSpec font;
    TWriteContext context{report, report.PageSettings()};
    for (const TEntry<TFontSpec>& entry : FontEntries()) {
        if (entry.write)
            entry.write(font, Waiting(e, at + entry.id), context);
    }
    return font;
}

// Shows a font in a font group's entries.
void ShowFont(TInspectorEntries& e, int at, const TFontSpec& font)
{
    // Value and data are all that changes; ids, parents and choices of the waiting entries stay.
    // `at` is the id of the group's first entry, as in FontOfEntries.
    for (const TEntry<TFontSpec>& entry : FontEntries()) {
        const TInspectorInfo shown = ReadEntry(entry, font);
        for (TInspectorInfo& info : e) {
            if (info.id == at + entry.id) {
                info.value = shown.value;
                info.data = shown.data;
            }
        }
    }
}

} // namespace

// The order by caption is for display only. ApplyInspector finds each entry by its id and follows
// the order of EntriesOf.
TInspectorEntries FillInspector(const TPreviewObject& object)
{
    TInspectorEntries e;
    for (const TEntry<TPreviewObject>& entry : EntriesOf(object))
        e.push_back(ReadEntry(entry, object));
    SortByCaption(e);
    return e;
}

// Returns whether the object or the page settings changed, which tells the window to lay out the
// preview again. The entries must come from an object of the same kind, since ids mean different
// things from kind to kind: 5 is the page break after the last row in a table and the file to load
// in a text.
bool ApplyInspector(TPreviewObject& object, const TInspectorEntries& e, TPrintPreview& report)
{
    const TEntryList<TPreviewObject> entries = EntriesOf(object);
    // Every text is checked before the first is written: a mistyped number
    // leaves the object as it was.
    for (const TEntry<TPreviewObject>& entry : entries) {
        if (entry.check)
            entry.check(Waiting(e, entry.id), report);
    }
    // Cleared before the writes, so that Changed() at the end tells about this apply alone.
    object.ClearChanged();
    // The context starts with the report's present page settings, so a setting without an entry
    // here is handed back unaltered.
    TWriteContext context{report, report.PageSettings()};
    for (const TEntry<TPreviewObject>& entry : entries) {
        if (entry.write)
            entry.write(object, Waiting(e, entry.id), context);
    }
    // Only the page's entries fill the gathered settings, so other objects must not send theirs.
    // Like the column range below, this has to wait until the loop above has written the last
    // entry.
    if (object.Kind() == KindPage)
        context.changed |= report.SetPageSettings(context.page);
    if (object.Kind() == KindTable)
        context.changed |= TakeColumnRange(static_cast<TTablePreview&>(object), context);
    return context.changed || object.Changed();
}

// ------------------------------------------------------------ window

TfrmInspector::TfrmInspector(TPrintPreview& report, TfrmPrintPreview* preview)
    : QDialog(preview, Qt::Tool | Qt::WindowStaysOnTopHint), m_report(report), m_preview(preview)
{
    setObjectName(QStringLiteral("frmInspector"));
    setWindowTitle(QStringLiteral("Druckvorschaueinstellungen"));
    resize(360, 460);
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pcoMain"));
    layout->addWidget(pages, 1);

    auto* properties = new QWidget(pages);
    properties->setObjectName(QStringLiteral("TabSheet1"));
    auto* propertiesLayout = new QVBoxLayout(properties);
    m_objects = new QComboBox(properties);
    m_objects->setObjectName(QStringLiteral("cboObject"));
    propertiesLayout->addWidget(m_objects);
    m_tree = new QTreeWidget(properties);
    m_tree->setObjectName(QStringLiteral("sgrNames"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderHidden(true);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_tree->setColumnWidth(0, 170);
    // A double click is left out of the edit triggers because ItemDoubleClicked uses it to step
    // through choices and to open dialogs.
    m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    propertiesLayout->addWidget(m_tree, 1);
    pages->addTab(properties, QStringLiteral("Eigenschaften"));

    auto* insert = new QWidget(pages);
    insert->setObjectName(QStringLiteral("TabSheet3"));
    auto* insertLayout = new QVBoxLayout(insert);
    auto* label = new QLabel(QStringLiteral("zu löschende Druckobjekte markieren :"), insert);
    label->setObjectName(QStringLiteral("lblDelete"));
    m_delete = new QListWidget(insert);
    m_delete->setObjectName(QStringLiteral("lbxDelete"));
    auto* newPicture = new QPushButton(QStringLiteral("Bild einfügen..."), insert);
    newPicture->setObjectName(QStringLiteral("btnNewPicture"));
    auto* newText = new QPushButton(QStringLiteral("Text einfügen..."), insert);
    newText->setObjectName(QStringLiteral("btnNewText"));
    insertLayout->addWidget(label);
    insertLayout->addWidget(m_delete, 1);
    auto* insertButtons = new QHBoxLayout;
    insertButtons->addWidget(newPicture);
    insertButtons->addWidget(newText);
    insertLayout->addLayout(insertButtons);
    pages->addTab(insert, QStringLiteral("Einfügen/Löschen"));

    auto* buttons = new QHBoxLayout;
    auto* update = new QPushButton(QStringLiteral("Änderungen übernehmen"), this);
    update->setObjectName(QStringLiteral("btnUpdate"));
    auto* cancel = new QPushButton(QStringLiteral("Änderungen verwerfen"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Push buttons in a QDialog are auto-default, so the Enter key could otherwise press one of
    // them and apply or discard the waiting changes.
    update->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(update);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // activated comes only from the user's choice, so the setCurrentIndex calls in Rebuild and
    // SelectObject do not lead back here. itemChanged, in contrast, also comes from setText, which
    // is why FillTree and ItemChanged need m_filling.
    connect(m_objects, &QComboBox::activated, this, &TfrmInspector::SelectObject);
    connect(m_tree, &QTreeWidget::itemChanged, this, &TfrmInspector::ItemChanged);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &TfrmInspector::ItemDoubleClicked);
    connect(m_tree, &QTreeWidget::itemClicked, this, &TfrmInspector::ItemClicked);
    connect(update, &QPushButton::clicked, this, &TfrmInspector::btnUpdateClick);
    connect(cancel, &QPushButton::clicked, this, &TfrmInspector::btnCancelClick);
    connect(newPicture, &QPushButton::clicked, this, &TfrmInspector::btnNewPictureClick);
    connect(newText, &QPushButton::clicked, this, &TfrmInspector::btnNewTextClick);
    // The entries have to exist before Rebuild fills the tree from them.
    ResetEntries();
    Rebuild();
}

// Drops all waiting edits and reads the report anew. The lists are keyed by the object's address,
// so clearing also removes keys of objects that no longer exist.
void TfrmInspector::ResetEntries()
{
    m_entries.clear();
    for (int i = 0; i < m_report.ObjectCount(); ++i)
        m_entries[m_report.GetObject(i)] = FillInspector(*m_report.GetObject(i));
}

// Adds lists only for objects that have none yet, so edits waiting for the others survive; a new
// picture or text relies on that. The check marks for deletion do not survive, because that list
// is built again.
void TfrmInspector::Rebuild()
{
    for (int i = 0; i < m_report.ObjectCount(); ++i) {
        const TPreviewObject* object = m_report.GetObject(i);
        if (!m_entries.count(object))
            m_entries[object] = FillInspector(*object);
    }
    m_objects->clear();
    m_delete->clear();
    // Both lists get one row per object in report order, so a row number is the object's index.
    // SelectObject and btnUpdateClick count on this.
    for (int i = 0; i < m_report.ObjectCount(); ++i) {
        const QString caption = m_report.GetObject(i)->GetCaption();
        m_objects->addItem(caption);
        auto* item = new QListWidgetItem(caption, m_delete);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // After deletions the remembered selection can lie beyond the end, and it then falls back to
    // the first object.
    if (m_index < 0 || m_index >= m_report.ObjectCount())
        m_index = 0;
    m_objects->setCurrentIndex(m_index);
    FillTree();
}

void TfrmInspector::SelectObject(int index)
{
    // With five objects an index of 7 becomes 4 and an index of -1 becomes 0. The inner maximum
    // keeps the upper limit from falling below the lower one when the report is empty.
    m_index = std::clamp(index, 0, std::max(0, m_report.ObjectCount() - 1));
    m_objects->setCurrentIndex(m_index);
    FillTree();
}

// The waiting list of the selected object. Changing m_index switches what Entry, TakeValue and
// EditProperty work on.
TInspectorEntries& TfrmInspector::Entries() { return m_entries[m_report.GetObject(m_index)]; }

// The pointer leads into the waiting list, so writing through it alters the edit that will be
// applied. ResetEntries makes it invalid.
TInspectorInfo* TfrmInspector::Entry(int id)
{
    for (TInspectorInfo& info : Entries()) {
        if (info.id == id)
            return &info;
    }
    return nullptr;
}

void TfrmInspector::FillTree()
{
    // Setting texts and flags on rows makes the tree send itemChanged. The flag keeps ItemChanged
    // from treating these rows as typed input.
    m_filling = true;
    m_tree->clear();
    std::map<int, QTreeWidgetItem*> items;
    // Parents come before their children in every object's entries once
    // sorted: insert in passes until all have a place.
    const TInspectorEntries& entries = Entries();
    std::vector<bool> placed(entries.size(), false);
    // Each pass adds the rows whose parent already has one. "Farbe", for instance, sorts before
    // its parent "Schriftart" and waits for the next pass. The loop ends with a pass that places
    // nothing, so an entry whose parent is missing is left out instead of keeping the loop
    // running.
    for (bool progress = true; progress;) {
        progress = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const TInspectorInfo& info = entries[i];
            if (placed[i] || (info.parent >= 0 && !items.count(info.parent)))
                continue;
            auto* item = info.parent < 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(items[info.parent]);
            item->setText(0, info.caption);
            item->setText(1, info.value);
            // The id is the only link from a row back to its entry; the click and change handlers
            // read it from here.
            item->setData(0, Qt::UserRole, info.id);
            item->setForeground(1, QColor(0x00, 0x00, 0x80));
            // Real numbers, whole numbers and free text are typed in place. Choices open a list in
            // ItemClicked and dialog entries a window in EditProperty.
            if (info.kind == 2 || info.kind == 3 || info.kind == 6)
                item->setFlags(item->flags() | Qt::ItemIsEditable);
            items[info.id] = item;
            placed[i] = true;
            progress = true;
        }
    }
    m_filling = false;
}

// Takes a value and rebuilds the rows, so any row pointer held by the caller is invalid
// afterwards. An unknown id or an unlisted choice fails without a message, since refusal stays
// empty for them.
bool TfrmInspector::SetValue(int id, const QString& text)
{
    QString refusal;
    if (!TakeValue(id, text, refusal)) {
        if (!refusal.isEmpty())
            platform::ShowError(refusal);
        return false;
    }
    FillTree();
    return true;
}

// Changes the waiting entry alone, not the report and not the tree. ItemChanged uses it directly
// because it must not rebuild the rows, while SetValue adds the rebuild.
bool TfrmInspector::TakeValue(int id, const QString& text, QString& refusal)
{
    TInspectorInfo* info = Entry(id);
    if (!info)
        return false;
    // A number entry takes only a text its reading takes, so that no entry
    // waits with a number that applying would refuse.
    refusal = RefusalOf(*info, text);
    if (!refusal.isEmpty())
        return false;
    // ChoiceIndex would turn an unlisted text into the first choice, so such a text is stopped
    // here.
    if (info->kind == 4 && !info->choices.contains(text))
        return false;
    info->value = text;
    return true;
}

void TfrmInspector::ItemChanged(QTreeWidgetItem* item, int column)
{
    if (m_filling || column != 1)
        return;
    // The cell shows the typed text already; rebuilding the rows here would
    // take the editor away while it is still handing over its text.
    const int id = item->data(0, Qt::UserRole).toInt();
    QString refusal;
    if (!TakeValue(id, item->text(1), refusal)) {
        // The remembered text comes back.
        m_filling = true;
        if (const TInspectorInfo* info = Entry(id))
            item->setText(1, info->value);
        m_filling = false;
        // Said once the editor has closed: a message box taking the focus
        // from it now would have the editor hand over its text a second time.
        if (!refusal.isEmpty())
            QMetaObject::invokeMethod(this, [refusal] { platform::ShowError(refusal); }, Qt::QueuedConnection);
    }
}

// Opens a pick list for kind 4, and only on the value column. The test for an existing widget
// keeps a second click from laying another list over the open one.
void TfrmInspector::ItemClicked(QTreeWidgetItem* item, int column)
{
    const int id = item->data(0, Qt::UserRole).toInt();
    const TInspectorInfo* info = Entry(id);
    if (column != 1 || !info || info->kind != 4 || m_tree->itemWidget(item, 1))
        return;
    // A pick list opens over the value; the choice is taken once the list
    // has closed, since taking it rebuilds the rows.
    auto* list = new QComboBox(m_tree);
    list->setObjectName(QStringLiteral("cboPick"));
    list->addItems(info->choices);
    list->setMaxVisibleItems(8);
    list->setCurrentIndex(std::max<qsizetype>(0, info->choices.indexOf(info->value)));
    m_tree->setItemWidget(item, 1, list);
    connect(list, &QComboBox::activated, this, [this, id, list](int index) {
        const QString choice = list->itemText(index);
        // The id and the text are copied into the queued call, so it needs neither the list nor
        // the row, both of which go when SetValue rebuilds the tree.
        QMetaObject::invokeMethod(this, [this, id, choice] { SetValue(id, choice); }, Qt::QueuedConnection);
    });
    list->showPopup();
}

void TfrmInspector::ItemDoubleClicked(QTreeWidgetItem* item, int)
{
    const int id = item->data(0, Qt::UserRole).toInt();
    TInspectorInfo* info = Entry(id);
    if (!info)
        return;
    if (info->kind == 4 && !info->choices.isEmpty()) {
        // Step to the next choice, after the last back to the first.
        const int next = (info->choices.indexOf(info->value) + 1) % info->choices.size();
        SetValue(id, info->choices[next]);
    } else if (info->kind == 1) {
        EditProperty(id);
    }
}

// Opens the dialog that belongs to the caption and leaves the result in the waiting entry; the
// report changes only with btnUpdateClick. Returns false when the id is unknown, the entry is no
// dialog entry or the user cancels.
bool TfrmInspector::EditProperty(int id)
{
    TInspectorInfo* info = Entry(id);
    if (!info || info->kind != 1)
        return false;
    TInspectorEntries& e = Entries();
    const TPreviewObject* object = m_report.GetObject(m_index);
    bool chosen = false;
    if (info->caption == QLatin1String("Schriftart")) {
        // The id of "Schriftart" is that of the font group's first entry, so it serves as the
        // group's start for FontOfEntries and ShowFont.
        const TFontSpec current = FontOfEntries(e, id, m_report);
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, ToQFont(current), this, QStringLiteral("Schriftart"));
        if (ok) {
            // Starting from the current font keeps its colour, which is not taken from the
            // dialog's result.
            TFontSpec spec = current;
            spec.name = font.family();
            // pointSizeF gives -1 for a font whose size was set in pixels; the maximum then makes
            // it 1, the smallest size the entry allows.
            spec.size = std::max(1, qRound(font.pointSizeF()));
            spec.style = std::uint8_t((font.bold() ? StyleBold : 0) | (font.italic() ? StyleItalic : 0)
                                      | (font.underline() ? StyleUnderline : 0));
            ShowFont(e, id, spec);
            chosen = true;
        }
    } else if (info->caption.startsWith(QLatin1String("Farbe"))) {
        // The starting colour is the one waiting in data, if any. The table's own colour entries
        // carry none until a first pick, and the dialog then opens with the table's fixedColor.
        std::int32_t start = 0;
        if (!info->data.isEmpty())
            start = info->data.toInt();
        else if (object->Kind() == KindTable)
            start = static_cast<const TTablePreview*>(object)->fixedColor;
        const QColor colour = QColorDialog::getColor(ToQColor(start), this, QStringLiteral("Farbe"));
        // A cancelled colour dialog gives an invalid colour, and the entry stays as it was.
        if (colour.isValid()) {
            Entry(id)->data = QString::number(FromQColor(colour));
            chosen = true;
        }
    } else if (info->caption == QLatin1String("Bild laden")) {
        // A fixed object with this entry is a header or footer, whose logo must be a bitmap, so it
        // gets the same file filter as a bitmap object. Other pictures are offered metafiles and
        // drawings.
        const bool bitmap = object->Kind() == KindBitmap || object->IsFixed();
        const std::optional<QString> file = platform::Ui().OpenFileName(
            {QStringLiteral("Bild laden"), QString(),
             bitmap ? QStringLiteral("Bitmaps (*.bmp *.png *.jpg *.jpeg)")
                    : QStringLiteral("Erweiterte Metadateien (*.emf);;Metadateien (*.wmf);;Zeichnungen (*.svg)"),
             QString()});
        if (file) {
            Entry(id)->value = *file;
            chosen = true;
        }
    } else if (info->caption == QLatin1String("Text laden")) {
        const std::optional<QString> file = platform::Ui().OpenFileName(
            {QStringLiteral("Text laden"), QString(),
             QStringLiteral("Alle Dateien (*.txt *.rtf);;Textdateien (*.txt);;Rich Text Format (*.rtf)"), QString()});
        if (file) {
            Entry(id)->value = *file;
            Entry(kTextEditorEntry)->data.clear(); // a waiting edit is dropped
            chosen = true;
        }
    } else if (info->caption == QLatin1String("Text bearbeiten")) {
        TRichTextRequest request;
        // An edit that has not been applied yet is opened again, so a second visit to the editor
        // continues the first. Only without one does the editor start from the object's own text.
        request.rtf = info->data.isEmpty() ? static_cast<const TTextPreview*>(object)->rtf : info->data.toLatin1();
        if (platform::Ui().Edit(kRichTextEditorKind, request)) {
            Entry(id)->data = QString::fromLatin1(request.rtf);
            Entry(kTextFileEntry)->value.clear(); // a waiting file is dropped
            chosen = true;
        }
    }
    if (chosen)
        FillTree();
    return chosen;
}

void TfrmInspector::btnUpdateClick()
{
    // Goes from the last row to the first, because deleting an object moves the later ones up.
    // With rows 1 and 3 checked, 3 goes first and row 1 still means object 1.
    for (int i = m_delete->count() - 1; i >= 0; --i) {
        if (m_delete->item(i)->checkState() == Qt::Checked) {
            // The list is erased before the object, as its key is the pointer that GetObject gives
            // for this index.
            m_entries.erase(m_report.GetObject(i));
            if (i == m_index)
                m_index = 0;
            m_report.DeleteObject(i);
        }
    }
    bool changed = m_report.ObjectDeleted;
    try {
        for (int i = 0; i < m_report.ObjectCount(); ++i) {
            TPreviewObject* object = m_report.GetObject(i);
            // |= calls ApplyInspector for each object even after a change has been found; with ||
            // the remaining objects would be skipped.
            changed |= ApplyInspector(*object, m_entries[object], m_report);
        }
    } catch (const platform::Exception& error) {
        // An error ends the loop: objects applied before it keep their new values, and those after
        // it are not applied. The waiting edits are then dropped by ResetEntries below, so the
        // window shows what the report really holds.
        platform::ShowError(error.Message());
    }
    // Both flags are cleared only after the loop, since the width entries of each object read
    // PageFormatChanged while they are applied.
    m_report.ObjectDeleted = false;
    m_report.PageFormatChanged = false;
    if (changed && m_preview)
        m_preview->Rebuild();
    // Everything is read anew, so values corrected while writing, such as a limited font size or
    // an adjusted column range, appear in the tree.
    ResetEntries();
    Rebuild();
}

void TfrmInspector::btnCancelClick() { Reload(); }

// Throws away all waiting edits and, through the rebuilt list, the marks for deletion. The report
// itself is not touched.
void TfrmInspector::Reload()
{
    ResetEntries();
    Rebuild();
}

void TfrmInspector::btnNewPictureClick()
{
    const std::optional<QString> file = platform::Ui().OpenFileName(
        {QStringLiteral("Bild einfügen"), QString(),
         QStringLiteral("Alle Dateien (*.bmp *.emf *.wmf *.png *.jpg *.jpeg *.svg);;Bitmaps (*.bmp *.png *.jpg *.jpeg);;"
                        "Erweiterte Metadateien (*.emf);;Metadateien (*.wmf);;Zeichnungen (*.svg)"),
         QString()});
    if (file) {
        const TPictureData data = ReadPictureFile(*file);
        // Empty bytes mean that the file could not be read as a picture. The method then leaves
        // before the report or the lists are changed.
        if (data.bytes.isEmpty()) {
            platform::ShowError(QStringLiteral("Das Bild \"%1\" kann nicht gelesen werden.").arg(*file)
                                + (data.error.isEmpty() ? QString() : QLatin1Char('\n') + data.error));
            return;
        }
        // The picture joins the report at once, without waiting for "Änderungen übernehmen".
        // Rebuild, not ResetEntries, follows at the end, so edits waiting for other objects are
        // kept.
        m_report.AddPicture(data.kind, data.bytes, data.extension);
        if (m_preview)
            m_preview->Rebuild();
    }
    Rebuild();
}

void TfrmInspector::btnNewTextClick()
{
    const std::optional<QString> file = platform::Ui().OpenFileName(
        {QStringLiteral("Text einfügen"), QString(),
         QStringLiteral("Alle Dateien (*.txt *.rtf);;Textdateien (*.txt);;Rich Text Format (*.rtf)"), QString()});
    // Stays empty when the user declines a file but agrees to an empty text object.
    QByteArray bytes;
    if (file) {
        QFile in(*file);
        if (!in.open(QIODevice::ReadOnly)) {
            platform::ShowError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(*file));
            return;
        }
        bytes = in.readAll();
    } else if (!platform::Confirm(QStringLiteral("Soll ein leeres Textobjekt eingefügt werden?"))) {
        return;
    }
    // The object is created only after the file has been read or the empty text confirmed, so
    // leaving early adds nothing to the report.
    auto* text = static_cast<TTextPreview*>(m_report.AddObject(KindText));
    if (!bytes.isEmpty()) {
        QTextDocument document;
        // If the bytes cannot be loaded as rich text, the new object stays in the report with the
        // text it was created with.
        if (platform::ui::LoadRichText(document, bytes)) {
            text->rtf = platform::ui::SaveRichText(document);
            text->firstLine = document.begin().text();
        }
    }
    if (m_preview)
        m_preview->Rebuild();
    Rebuild();
}

} // namespace output
