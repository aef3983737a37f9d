#pragma once
// A composed report: the ordered list of report objects with the page
// settings, and its report file (".ber").
//
// A report file is a packed archive (model/archive.h; empty signature, no
// password, compressed) with, in this order, one member per object n = 1, 2,
// ...: "~~~n.SAV" (the object's stream, reportobjects.h) for page, header,
// footer and table objects, or "~~n.SAV" for pictures and texts, itself a
// plain archive of "~~~n.SAV" and the side file "~~~n" + extension; last the
// directory "~~0.SAV": object count c (int32), then c kind bytes.
//
// Loading unpacks into a private temporary folder, accepts only those member
// names, reads everything into fresh objects and takes them over only when
// the whole file was read: a damaged file changes nothing.

#include "output/reportobjects.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace output {

struct TPageSettings {
    Extended LeftMargin = 0;
    Extended RightMargin = 0;
    Extended TopMargin = 0;
    Extended BottomMargin = 0;
    std::uint8_t PaperSize = 0;     // paper code, see paper.h
    std::int32_t PrinterIndex = -1;
    std::uint8_t Orientation = 0;   // 0 portrait, 1 landscape

    bool operator==(const TPageSettings&) const = default;
};

class TPrintPreview {
public:
    // An empty report: the page object, the page header and the page footer.
    TPrintPreview();
    ~TPrintPreview();
    TPrintPreview(const TPrintPreview&) = delete;
    TPrintPreview& operator=(const TPrintPreview&) = delete;

    int ObjectCount() const { return int(m_objects.size()); }
    int IndexOfObject(const TPreviewObject* object) const;
    TPreviewObject* GetObject(int index) const;
    TPageObject& Page() const;
    THeaderFooter& Header() const;
    THeaderFooter& Footer() const;

    // Appends a new content object of kind 0-4 (nullptr for other kinds).
    // Tables take the caption as their title text.
    TPreviewObject* AddObject(std::uint8_t kind, const QString& caption = {});
    // A picture object from picture bytes; extension names their format
    // (".BMP", ".SVG", ...). Chart pictures are kind 4.
    TImagePreview* AddPicture(std::uint8_t kind, const QByteArray& bytes, const QString& extension);
    // Row -1 appends a row; ignored for other objects than tables.
    void AddTableCell(TPreviewObject* object, int row, const TTableCell& cell);
    // Only content objects are deleted.
    bool DeleteObject(int index);

    const TPageSettings& PageSettings() const { return m_settings; }
    // Takes the record; answers whether anything differed. The page object
    // follows the margins and the orientation; another paper or orientation
    // sets PageFormatChanged and gives tables and texts the full width.
    bool SetPageSettings(const TPageSettings& settings);
    bool PageFormatChanged = false;
    bool PageLayoutChanged = false;
    bool ObjectDeleted = false;

    // Report files; every failure raises platform::EInOutError with a German
    // text and leaves the report (and, on save, the previous file) as it was.
    void SaveReport(const QString& fileName) const;
    void LoadReport(const QString& fileName);
    // Appends the content objects of a report file; header, footer and page
    // of this report stay.
    void AddReport(const QString& fileName);

private:
    std::vector<std::unique_ptr<TPreviewObject>> ReadReportFile(const QString& fileName) const;

    std::vector<std::unique_ptr<TPreviewObject>> m_objects;
    TPageSettings m_settings;
};

} // namespace output

namespace output {

// The rich-text editor of text objects, registered by the program as the
// editor kind kRichTextEditorKind: edits rtf in place, true on OK.
inline const QString kRichTextEditorKind = QStringLiteral("TREMainForm");
struct TRichTextRequest {
    QByteArray rtf;
};

} // namespace output
