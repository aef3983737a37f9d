#pragma once
// The exceptions of the program. Every error that ends a command carries the
// German text that the user sees; the event loop shows it in an error box.

#include <QString>
#include <exception>
#include <string>

namespace platform {

class Exception : public std::exception {
public:
    explicit Exception(QString message = {});
    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// A file operation failed or a file ended early.
class EInOutError : public Exception { public: using Exception::Exception; };
// A text is no valid number.
class EConvertError : public Exception { public: using Exception::Exception; };
// A floating-point result does not fit its format.
class EOverflow : public Exception { public: using Exception::Exception; };
// An overflow whose message names the object whose calculation it stopped
// (NamingOverflow); the calculations around it pass it on as it is.
class ENamedOverflow : public EOverflow { public: using EOverflow::EOverflow; };
// Division by zero in an unguarded operation.
class EZeroDivide : public Exception { public: using Exception::Exception; };
// An undefined floating-point operation (square root of a negative number, ...).
class EInvalidOp : public Exception { public: using Exception::Exception; };
// A table could not be opened, read or written.
class EDatabaseError : public Exception { public: using Exception::Exception; };
// A silent abort: ends the current command without a message.
class EAbort : public Exception { public: using Exception::Exception; };

// Runs work; an overflow it raises comes back named after the object the
// name function gives, so the user learns where to look:
// "Gleitkommaüberlauf bei Anlage „Presse“ (Kostenstelle „Fertigung“)". An
// overflow named already, by an object inside this one, stays as it is.
template <class Work, class Name>
decltype(auto) NamingOverflow(Work&& work, Name&& name)
{
    try {
        return work();
    } catch (const ENamedOverflow&) {
        throw;
    } catch (const EOverflow& e) {
        throw ENamedOverflow(e.Message() + QStringLiteral(" bei ") + name());
    }
}

// The texts of failed file operations, in one wording wherever a file is
// named. The path is shown quoted, with the platform's separators.
QString FileOpenErrorText(const QString& path);  // Die Datei "..." kann nicht geöffnet werden.
QString FileReadErrorText(const QString& path);  // Die Datei "..." kann nicht gelesen werden.
QString FileWriteErrorText(const QString& path); // Die Datei "..." kann nicht geschrieben werden.
QString FileEraseErrorText(const QString& path); // Die Datei "..." kann nicht gelöscht werden.
QString FileMissingText(const QString& path);    // Die Datei "..." fehlt.
// A file that is not what it should be: too short, another layout, or members
// that do not fit together.
QString FileDamagedText(const QString& path);    // Die Datei "..." ist beschädigt oder hat ein unbekanntes Format.
QString FolderMissingText(const QString& path);  // Der Ordner "..." existiert nicht.
// The same without a name, where the reader only knows its bytes.
QString ReadErrorText();  // Lesefehler: Die Datei ist kürzer als erwartet oder beschädigt.
QString WriteErrorText(); // Schreibfehler: Die Datei konnte nicht geschrieben werden.

} // namespace platform
