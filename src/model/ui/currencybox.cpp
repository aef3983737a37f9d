/*
 * Fills a combo box and a label from the symbol of a currency table that both hold only by
 * reference, and turns the chosen item into a factor.
 */
#include "model/ui/currencybox.h"

#include "model/currency.h"

namespace model {

TCurrencyBox::TCurrencyBox(const TCurrencyTab& currencies, QWidget* parent)
    : QComboBox(parent), m_currencies(currencies)
{
    setObjectName(QStringLiteral("CurrencyBox"));
    setMinimumWidth(70);
    Reload();
}

void TCurrencyBox::SetWithPcnt(bool withPcnt)
{
    if (withPcnt == m_withPcnt)
        return;
    // The same unit stays chosen; "%" itself is gone without it.
    int unit = currentIndex();
    // With "%" switched on, the symbol moves from 0 to 1; switched off, a chosen "%" goes from 0
    // to -1, no choice.
    if (unit >= 0)
        unit += withPcnt ? 1 : -1;
    m_withPcnt = withPcnt;
    Reload();
    setCurrentIndex(unit < count() ? unit : -1);
}

void TCurrencyBox::Reload()
{
    const int chosen = currentIndex();
    clear();
    addItems(CurrencyBoxItems(m_withPcnt, m_currencies.Symbol()));
    // addItems selects the first item of an emptied box, so the earlier choice, even none, is set
    // again.
    setCurrentIndex(chosen < count() ? chosen : -1);
}

platform::Extended TCurrencyBox::GetFactor() const
{
    return CurrencyBoxFactor(m_withPcnt, currentIndex());
}

TCurrencyLabel::TCurrencyLabel(const TCurrencyTab& currencies, QWidget* parent)
    : QLabel(parent), m_currencies(currencies)
{
    setObjectName(QStringLiteral("CurrencyLabel"));
    Reload();
}

void TCurrencyLabel::Reload()
{
    setText(m_currencies.Symbol());
}

} // namespace model
