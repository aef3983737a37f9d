#pragma once
// A stream written now of which some parts are made later, on another
// thread: a writer that cannot spare the time for its bytes now hands a job
// in their place (a cube whose table is built from a snapshot), and the
// stream is put together in order once the jobs may run.
//
//   TStreamParts parts(folder);           // the bytes written go to files there
//   BinaryWriter writer(parts);
//   writer.WriteU8(1);
//   parts.AddLater([](BinaryWriter& w) { w.WriteU8(2); });
//   writer.WriteU8(3);
//   TLaterStream later = parts.Finish();
//   ...                                   // on any thread, once:
//   later.WriteTo(file);                  // 1, 2, 3
//
// A writer learns that it may hand a job from the device of its
// BinaryWriter (a TStreamParts). The jobs and what they hold must not touch
// objects of the thread that wrote the stream: they run beside it.

#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform {

class BinaryWriter;

class TLaterStream {
public:
    using Job = std::function<void(BinaryWriter&)>;

    // Writes the pieces in their order: the bytes written, each job's
    // output in its place. Raises what a job raises and EInOutError for a
    // piece that cannot be read or written.
    void WriteTo(QIODevice& target);

private:
    friend class TStreamParts;
    struct Piece {
        QString file; // the bytes written before the job
        Job job;      // none after the last piece
    };
    std::vector<Piece> m_pieces;
};

// What several writers of one thing share within a stream, such as a
// snapshot that two places of the stream write out; each writer's kind
// derives from it.
class TSharedPart {
public:
    virtual ~TSharedPart() = default;
};

class TStreamParts final : public QIODevice {
public:
    // The folder exists and is the stream's own; it and its files are the
    // caller's to remove once the stream is written.
    explicit TStreamParts(const QString& folder);
    ~TStreamParts() override;

    // A new, empty folder below the stream's, for a job's files.
    QString NewFolder();
    // The job writes the stream's next bytes later.
    void AddLater(TLaterStream::Job job);
    // The part the writers of one thing share within this stream, by the
    // thing's name (such as the path of the file it is kept in); empty
    // until the first of them sets it.
    std::shared_ptr<TSharedPart>& Shared(const QString& key) { return m_shared[key]; }
    // Files the jobs make beside the stream, which go where the stream goes
    // (the result cache packs them as members of their own). The jobs add
    // them as they run: the list is complete once the stream is written.
    const std::shared_ptr<QStringList>& SideFiles() const { return m_sideFiles; }
    // Ends the writing; raises EInOutError when the bytes could not be
    // written. The device is closed afterwards.
    TLaterStream Finish();

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    void StartPiece();
    void EndPiece();

    QString m_folder;
    int m_folders = 0;
    std::unique_ptr<QFile> m_file;
    TLaterStream m_later;
    std::map<QString, std::shared_ptr<TSharedPart>> m_shared;
    std::shared_ptr<QStringList> m_sideFiles = std::make_shared<QStringList>();
};

// A stream read from a file beside which lie the files a TStreamParts' jobs
// made (its SideFiles): a reader learns where they are from the device of
// its BinaryReader, as a writer learns of TStreamParts.
class TStreamWithSides final : public QFile {
public:
    // Opens a side file by its name, or answers nullptr.
    using Opener = std::function<std::unique_ptr<QIODevice>(const QString& name)>;
    TStreamWithSides(const QString& path, Opener opener) : QFile(path), m_opener(std::move(opener)) {}
    const Opener& SideFiles() const { return m_opener; }

private:
    Opener m_opener;
};

} // namespace platform
