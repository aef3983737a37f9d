#pragma once
// The controls that show the project currency's symbol beside money amounts:
// TCurrencyBox, the money-unit chooser of the financing dialogs (the symbol
// plain, in thousands and in millions, optionally "%"), and TCurrencyLabel,
// a label with the symbol.
//
// Both take the symbol when they are made; Reload takes it again after the
// project currency changed.

#include "platform/realformats.h"

#include <QComboBox>
#include <QLabel>

namespace model {

class TCurrencyBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(bool WithPcnt READ WithPcnt WRITE SetWithPcnt)

public:
    explicit TCurrencyBox(QWidget* parent = nullptr);

    // Whether "%" comes first among the items; false by default. Changing it
    // loads the items again.
    bool WithPcnt() const { return m_withPcnt; }
    void SetWithPcnt(bool withPcnt);

    // The items again from the current symbol: "%" (with WithPcnt), symbol,
    // "T" + symbol, "M" + symbol. The chosen item stays chosen; at first none
    // is.
    void Reload();

    // The chosen unit's factor: 1 for "%" and the plain symbol, 1000 for "T",
    // 1000000 for "M"; 1 when nothing is chosen. Entered amounts are
    // multiplied by it.
    platform::Extended GetFactor() const;

private:
    bool m_withPcnt = false;
};

class TCurrencyLabel : public QLabel {
    Q_OBJECT

public:
    explicit TCurrencyLabel(QWidget* parent = nullptr);

    // Shows the current symbol.
    void Reload();
};

} // namespace model
