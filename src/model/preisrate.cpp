#include "model/preisrate.h"

#include "platform/binarystream.h"
#include "platform/files.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QFile>

namespace model {

// A new index leaves every price as it is: factor 1 in every period.
TPreisRate::TPreisRate(shell::TWatchIt& watcher, const TTime& horizon)
    : m_watcher(watcher), m_horizon(horizon), m_index(TZD::CreateConstant(1, horizon.GetPeriodCount()))
{
}

TPreisRate::~TPreisRate() = default;

Extended TPreisRate::GetFactor(int period) const
{
    if (period < 0 || period >= m_index->Count())
        return 1;
    return m_index->GetItem(period);
}

void TPreisRate::SetFolder(const QString& folder)
{
    m_folder = platform::WithTrailingSeparator(folder);
}

QString TPreisRate::GetFileName() const
{
    return m_folder + kFileName;
}

void TPreisRate::LoadFromBytes(const QByteArray& bytes)
{
    platform::BinaryReader reader(bytes);
    // The new index is complete before the current one goes.
    m_index = TZD::CreateFromFile(reader);
}

QByteArray TPreisRate::SaveToBytes() const
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    m_index->SaveToFile(writer);
    return bytes;
}

void TPreisRate::LoadFromFile()
{
    const QString path = GetFileName();
    LoadFromBytes(platform::ReadFileBytes(path));
    // Read once per project open; the next save writes it again. A file that
    // cannot be erased does no harm: the save overwrites it.
    QFile::remove(path);
}

void TPreisRate::SaveToFile() const
{
    platform::WriteFileBytes(GetFileName(), SaveToBytes(), platform::FileSync::None);
}

bool TPreisRate::Edit()
{
    TPreisRateEditRequest request;
    request.caption = QStringLiteral("Preissteigerung");
    request.pageMask = 1;
    request.zdMode = true;
    request.horizon = &m_horizon;
    request.index = m_index.get();
    request.writeAllowed = m_watcher.IsWriteAllowed();
    if (!platform::Ui().Edit(kPreisRateEditorKind, request))
        return false;
    return !request.result || Apply({*request.result}).Ok();
}

void TPreisRate::AdaptPeriods(int shift, int oldCount, int newCount)
{
    m_index->AdaptToHorizon(shift, oldCount, newCount);
}

void TPreisRate::MarkValuedPeriods(TValuedPeriods& periods) const
{
    if (m_index->GetCurveType() != kZDConstant || m_index->GetValue1() != 1)
        m_index->MarkValuedPeriods(periods);
}

} // namespace model
