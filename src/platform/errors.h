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
// Division by zero in an unguarded operation.
class EZeroDivide : public Exception { public: using Exception::Exception; };
// An undefined floating-point operation (square root of a negative number, ...).
class EInvalidOp : public Exception { public: using Exception::Exception; };
// A table could not be opened, read or written.
class EDatabaseError : public Exception { public: using Exception::Exception; };
// A silent abort: ends the current command without a message.
class EAbort : public Exception { public: using Exception::Exception; };

} // namespace platform
