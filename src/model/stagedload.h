#pragma once
// Loading an archive without touching what is loaded: its members are
// unpacked into a private folder, read and checked there, and only then moved
// over the files they replace. Whatever is still staged goes with the folder.
//
//   TStagedLoad stage(m_folder, QStringLiteral("ALE"));
//   stage.Unpack(archive);                      // raises for a bad archive
//   ... read stage.Path("X.LST"), check it ...
//   stage.MoveOver("X.LST", m_folder + "X.LST"); // only once all is read
//
// The folder lies inside the folder of the files it replaces, so that the
// moves are renames on one file system.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QIODevice;
class QTemporaryDir;

namespace model {

// Where a staged archive goes and how its errors name it.
struct TStageOptions {
    // A folder inside the staging folder, made when missing; empty: the
    // staging folder itself.
    QString subfolder{};
    // The name the error texts show; empty: the archive's own path. An
    // archive that was itself unpacked into the staging folder is better
    // named by the place it has in the project.
    QString shownName{};
    // A member that is an archive itself, as a structure member holds its
    // tree: its members come out beside the others in its place, and it is
    // not kept. Its errors name it by its path in the staging folder, as an
    // Unpack of the staged member would. Empty: none.
    QString nested{};
    // Members that are read but never placed, such as a small list read
    // once: they stay in memory instead of the staging folder, where the
    // archive is small enough to be read whole, and Has and Bytes answer
    // them as if staged. Empty: every member is written.
    QStringList held{};
    // Members stored as they are in a large archive that are read where
    // they lie (Open), not copied into the staging folder: an archive's
    // large members, read once. None: every member is written.
    std::function<bool(const QString& name)> inPlace{};
};

class TStagedLoad {
public:
    // Makes a private folder (mode 0700) named prefix + "_" + a random part
    // inside parentFolder; an empty parent is the current folder, where the
    // files of an empty folder setting lie. Raises
    // platform::EInOutError(WriteErrorText()) when it cannot be made.
    explicit TStagedLoad(const QString& parentFolder, const QString& prefix);
    // Removes the folder with everything still in it.
    ~TStagedLoad();
    TStagedLoad(const TStagedLoad&) = delete;
    TStagedLoad& operator=(const TStagedLoad&) = delete;

    // The staging folder, with a trailing separator.
    const QString& Folder() const { return m_folder; }
    // The path of a member in the staging folder ("3/X.LST" for one in a
    // subfolder).
    QString Path(const QString& member) const { return m_folder + member; }
    // Whether the member is a file in the staging folder or held in memory.
    bool Has(const QString& member) const;
    // The bytes of a member held in memory or staged. Raises
    // platform::EInOutError as platform::ReadFileBytes does when it is
    // neither.
    QByteArray Bytes(const QString& member) const;
    // The member, staged, held or left in place, open for reading; nullptr
    // when there is none. Raises platform::EInOutError for a member left in
    // place whose archive cannot be read.
    std::unique_ptr<QIODevice> Open(const QString& member) const;

    // Unpacks a plain archive (empty blocks, no password) into the staging
    // folder. Raises platform::EInOutError unless every member came out: a
    // missing archive with FileMissingText, any other failure with
    // FileDamagedText. Nothing is written for an archive that fails its
    // checks.
    void Unpack(const QString& archiveName, const TStageOptions& options = {});

    // Moves the staged member over target and answers true; answers false,
    // and leaves the target alone, when the member was not staged (nor when
    // it is held in memory). Raises
    // platform::EInOutError(FileWriteErrorText(target)) when the move fails.
    bool MoveOver(const QString& member, const QString& target) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    std::map<QString, QByteArray> m_held; // by path in the staging folder
    // Members left in place: the archive, offset and size, by path in the
    // staging folder.
    struct TInPlace {
        QString archive;
        qint64 offset = 0;
        qint64 size = 0;
    };
    std::map<QString, TInPlace> m_inPlace;
};

} // namespace model
