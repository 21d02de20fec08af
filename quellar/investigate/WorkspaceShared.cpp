// The workspace's use of a cache shared on a database server: choosing it for one run,
// and moving a cache file's entries in and out of it.
#include "common/CodePage.h"
#include "common/FileChecks.h"
#include "common/FileReplace.h"
#include "common/ProgramFolder.h"
#include "quellar/investigate/Workspace.h"

namespace quellar {

TWorkspace::~TWorkspace() {
    Priority->UseShared(nullptr); // the shared blocks' server goes first
    if (SettingCacheLocation)
        Ini.DbFileName = *SettingCacheLocation; // the settings save themselves after this
}

void TWorkspace::UseCacheLocation(const std::string& Location) {
    if (!SettingCacheLocation)
        SettingCacheLocation = Ini.DbFileName;
    Ini.DbFileName = IsSharedCacheLocation(Location) ? Location : AbsoluteFileName(Location);
}

namespace {

[[noreturn]] void RefuseFileCache(const std::string& Where) {
    throw ESettingsError(Sjis("db の取り込みと書き出しには共有キャッシュの接続先"
                              "(postgresql://...)を --db か設定の DbFileName で指定してください"
                              "(いまは ") +
                         Utf8ToSjis(Where) + ")");
}

} // namespace

int TWorkspace::ImportCache(const std::string& FileName) {
    if (!IsSharedCacheLocation(Ini.DbFileName))
        RefuseFileCache(Ini.DbFileName);
    OpenCacheDb();
    RequireOrdinaryFile(FileName);
    TFileLock Lock(FileName, LockWaitFor(FileName));
    const Tm_WhoIs_Db Source(Context, FileName, CacheSettings());
    return Shared->Import(Source);
}

void TWorkspace::ExportCache(const std::string& FileName) {
    if (!IsSharedCacheLocation(Ini.DbFileName))
        RefuseFileCache(Ini.DbFileName);
    RefuseOwnFile(FileName);
    OpenCacheDb();
    Context.SetStatusText(Sjis("共有キャッシュを書き出し中..."));
    Context.ProcessMessages();
    ReplaceFile(FileName, Shared->ExportText());
    Context.SetStatusText({});
}

} // namespace quellar
