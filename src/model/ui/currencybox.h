#pragma once
// The controls that show the project currency's symbol beside money amounts:
// TCurrencyBox, the money-unit chooser of the financing dialogs (the symbol
// plain, in thousands and in millions, optionally "%"), and TCurrencyLabel,
// a label with the symbol.
//
// Both show the symbol of the currency table they are given (the project's),
// which must outlive them. They take the symbol when they are made; Reload
// takes it again after the project currency changed.

#include "platform/realformats.h"

#include <QComboBox>
#include <QLabel>

namespace model {

class TCurrencyTab;

class TCurrencyBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(bool WithPcnt READ WithPcnt WRITE SetWithPcnt)

public:
    explicit TCurrencyBox(const TCurrencyTab& currencies, QWidget* parent = nullptr);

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
    const TCurrencyTab& m_currencies;
    bool m_withPcnt = false;
};

class TCurrencyLabel : public QLabel {
    Q_OBJECT

public:
    explicit TCurrencyLabel(const TCurrencyTab& currencies, QWidget* parent = nullptr);

    // Shows the current symbol.
    void Reload();

private:
    const TCurrencyTab& m_currencies;
};

} // namespace model
