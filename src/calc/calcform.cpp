#include "calc/calcform.h"

#include "platform/uiservices.h"

#include <algorithm>

namespace calc {

TCalcForm::TCalcForm(QObject* parent) : QObject(parent) {}

TCalcForm::~TCalcForm() = default;

void TCalcForm::Report()
{
    emit progressChanged(m_position, m_maximum, m_text);
    platform::Ui().ProcessEvents();
}

void TCalcForm::Start(int maximum)
{
    m_maximum = std::max(maximum, 0);
    m_position = std::min(m_position, m_maximum);
    m_running = true;
    Cancel(false);
    emit started();
    Report();
}

void TCalcForm::SetMax(int maximum)
{
    m_maximum = std::max(maximum, 0);
    m_position = std::min(m_position, m_maximum);
}

void TCalcForm::SetPosition(int position)
{
    position = std::min(position, m_maximum);
    if (position == m_position)
        return;
    m_position = position;
    Report();
}

void TCalcForm::StepBy(int n)
{
    SetPosition(m_position + n);
}

void TCalcForm::SetMessage(const QString& text)
{
    m_text = text;
    Report();
}

void TCalcForm::ShowStep(const QString& text, int advance)
{
    SetMessage(text);
    StepBy(advance);
}

void TCalcForm::SetVariantName(const QString& name)
{
    m_variantName = name;
    emit variantChanged(name);
    platform::Ui().ProcessEvents();
}

void TCalcForm::Cancel(bool cancelled)
{
    if (cancelled == m_cancelled)
        return;
    m_cancelled = cancelled;
    emit cancelledChanged(cancelled);
}

void TCalcForm::Close()
{
    if (!m_running)
        return;
    SetPosition(m_maximum);
    m_running = false;
    emit finished();
}

} // namespace calc
