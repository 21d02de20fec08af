/*
 * Holds a session's settings, key tables, server priority database and WHOIS cache, and passes
 * searches, investigations, reports and blacklists through them. The priority database is locked
 * and opened at construction. The cache is opened by the first operation that needs it, either as
 * a shared cache or as a locked local file. Rows hold pointers into the cache, so closing or
 * cleaning it marks the affected rows as gone. Output names are checked against the files the
 * workspace reads before anything is written, and Close saves the cache, the priority database and
 * the settings.
 */
#include "quellar/investigate/Workspace.h"

#include "common/CodePage.h"
#include "common/FileChecks.h"
#include "quellar/investigate/Blacklist.h"
#include "quellar/investigate/Investigation.h"
#include "quellar/investigate/Report.h"

#include <exception>
#include <unordered_set>

namespace quellar {

namespace {

TKeySettingsRows KeyRows(const TINIObj& Settings) {
    return {Settings.ErrRange, Settings.Reserved, Settings.Provider, Settings.Safe,
            Settings.Warn,     Settings.IP32,     Settings.IPFilter, Settings.IPBlack};
}

// The row keeps its texts, but its pointer is cleared so that it is never followed into a cache
// that changed.
void ForgetEntry(Tt_Data& Row) {
    Row.CacheEntry = nullptr;
    Row.EntryGone = true;
}

std::string PriorityFileName(const TINIObj& Settings) {
    return Settings.ProgramFolder() + "DbSrvLst.xdb";
}

// A folder or a device in a database's place is told as such, not as a damaged file.
std::unique_ptr<Tm_SrvPrior_Db> OpenPriorityDb(const TINIObj& Settings, const TClock& Clock) {
    RequireOrdinaryFile(PriorityFileName(Settings));
    return std::make_unique<Tm_SrvPrior_Db>(PriorityFileName(Settings), Settings.ResetCache, Clock);
}

} // namespace

// The priority file's lock waits the same way as the cache's lock. Without a Ticker, the system
// ticker is used.
TWorkspace::TWorkspace(const std::string& IniFile, TRunContext& Context,
                       std::unique_ptr<TTicker> Ticker, std::chrono::milliseconds LockWait)
    : Context(Context), LockWait(LockWait), Ini(IniFile), KeyTables(BuildKeyTables(KeyRows(Ini))),
      PriorityLock(PriorityFileName(Ini), LockWaitFor(PriorityFileName(Ini))),
      Priority(OpenPriorityDb(Ini, Context.Clock())),
      Ticks(Ticker ? std::move(Ticker) : std::make_unique<TSystemTicker>()),
      Exchange(Context, Ini.Connect), Query{Context,
                                            *Ticks,
                                            Exchange,
                                            Ini.ProgramFolder() + "Quellar.LOG",
                                            {}} {}

TLockWait TWorkspace::LockWaitFor(const std::string& FileName) const {
    const std::string Name = Utf8ToSjis(FileName);
    // The wait is told once as a message of its own, so that a run whose status is not
    // shown (standard error no terminal) does not look hung.
    return {LockWait, [this, Name, Told = false](const std::string& Holder) mutable {
                // Told is captured by value in this one callback, so the first wait for this file
                // is a notice and later waits only update the status.
                const std::string Text = Holder + Sjis(" の終了を待っています... ") + Name;
                if (!Told)
                    Context.Notify(Text);
                else
                    Context.SetStatusText(Text);
                Told = true;
                Context.ProcessMessages();
                // Checked on each wait, so a stop request ends the wait by raising EExecSuspend
                // from inside the lock.
                if (Context.StopRequested())
                    throw EExecSuspend();
            }};
}

void TWorkspace::CheckServerSettings() const {
    const std::string Where = Sjis("設定ファイル(") + Utf8ToSjis(Ini.FileName()) + ")";
    // Only the first unreadable Connect value is named. Both checks raise ESettingsError.
    if (!Ini.BadConnect.empty())
        throw ESettingsError(Where + Sjis("の[Connect]の値を読めません: ") +
                             Ini.BadConnect.front() +
                             Sjis(" (アドレス、またはアドレス:ポート(1～65535)を書いてください)"));
    if (Ini.Servers.empty())
        throw ESettingsError(Where + Sjis("の[Servers]にWHOISサーバがありません。"
                                          "1=whois.arin.net のように1行に1つ書いてください。"));
}

bool TWorkspace::OpenCacheDb() {
    // True only when a cache is opened now. WriteBlacklist uses false to know that an open cache
    // may need cleaning.
    if (Cache)
        return false;
    if (IsSharedCacheLocation(Ini.DbFileName)) {
        Context.SetStatusText(Sjis("共有キャッシュに接続中..."));
        Context.ProcessMessages();
        Shared = std::make_unique<TSharedCache>(Ini.DbFileName, Context, CacheSettings());
        Cache = Shared->MakeCache();
        // The priority database is pointed at the same shared cache. CloseCacheDb detaches it
        // again before the shared cache is destroyed.
        Priority->UseShared(Shared.get());
        Context.SetStatusText({});
        return true;
    }
    RequireOrdinaryFile(Ini.DbFileName);
    // The lock is moved into CacheLock only after the cache is built. If construction throws, Lock
    // is released as the stack unwinds.
    TFileLock Lock(Ini.DbFileName, LockWaitFor(Ini.DbFileName));
    Cache = std::make_unique<Tm_WhoIs_Db>(Context, Ini.DbFileName, CacheSettings());
    CacheLock = std::move(Lock);
    return true;
}

TCacheSettings TWorkspace::CacheSettings() const {
    return {Ini.DayDbCached, Ini.DayDbExpired, Ini.DayDbIP32, Ini.ResetCache, KeyTables.get()};
}

void TWorkspace::CloseCacheDb() {
    if (!Cache)
        return;
    // Saved first, then every row forgets its entry before Cache.reset destroys the entries, so no
    // row keeps a pointer that dangles.
    Cache->Save();
    ForgetAllEntries();
    Cache.reset();
    Priority->UseShared(nullptr);
    Shared.reset();
    // The file lock goes last, after the cache has been saved and destroyed.
    CacheLock.Release();
}

int TWorkspace::RunInvestigation(const std::string& FileName, bool BlacklistTarget,
                                 TResultView& View) {
    RefuseSettingsFile(FileName, Ini.FileName(), true);
    // Rows from any earlier run are dropped before the cache is opened and the new run starts.
    Rows.Clear();
    OpenCacheDb();
    TLookupServices Lookup = Services();
    TInvestigation Run{Lookup,          *Priority,
                       Ini.Servers,     InvestigationAgeLimit(Ini.DayDbIP32, Ini.DayDbCached),
                       BlacklistTarget, {}};
    // The walks ahead ask the cache what it will answer: a shared cache holds only the
    // lookup under way.
    Run.Parallel = Ini.Parallel && !OneAtATime && !Shared;
    // Reset here and copied on success and failure alike, so a stopped or failed run still reports
    // what it counted.
    LastTally = {};
    try {
        const int Result = quellar::RunInvestigation(Run, FileName, Rows, View);
        LastTally = Run.Tally;
        return Result;
    } catch (...) {
        LastTally = Run.Tally;
        throw;
    }
}

int TWorkspace::WriteReport(const std::string& FileName) {
    RefuseSettingsFile(FileName, Ini.FileName(), false);
    RefuseOwnFile(FileName);
    // Each refusal stops a report that would replace the settings, one of the workspace's own
    // files or Ini.IPFileName.
    RefuseSameFile(FileName, Ini.IPFileName);
    return quellar::WriteReport(FileName, Rows, Context);
}

std::vector<std::string> TWorkspace::ReadFiles() const {
    // The settings, the priority database, the cache and the log: no output may replace any of
    // them.
    return {Ini.FileName(), PriorityFileName(Ini), Ini.DbFileName, Query.LogFileName};
}

void TWorkspace::RefuseOwnFile(const std::string& Output) const {
    for (const std::string& Own : ReadFiles())
        RefuseSameFile(Output, Own);
}

TLookupServices TWorkspace::Services() {
    // Built from *Cache on each call, so callers open the cache first.
    return TLookupServices{*Cache, *KeyTables, Query, {}};
}

Tm_WhoIs* TWorkspace::SearchOne(const TSearchRequest& Request) {
    OpenCacheDb();
    TLookupServices Lookup = Services();
    return quellar::SearchOne(Lookup, *Priority, Request);
}

std::string TWorkspace::EntryText(const Tm_WhoIs* Entry) {
    OpenCacheDb();
    TLookupServices Lookup = Services();
    return quellar::EntryText(Lookup, Entry);
}

TWorkspace::TEntryView TWorkspace::ViewEntry(const Tm_WhoIs* Entry) {
    std::string Text = EntryText(Entry); // opens the cache
    return {Cache->GetWhois(Entry), std::move(Text)};
}

TWorkspace::TEntryView TWorkspace::ViewRow(const Tt_Data& Row) {
    // For a gone row on a shared cache, the row's range is read again. The part is shown through
    // its first item and only lives within this block.
    if (Row.EntryGone && Shared && !Row.Range().empty()) {
        // A shared cache holds only the last lookup's entries: the row's is read again.
        if (const std::unique_ptr<Tm_WhoIs_Db> Part = Shared->ReadRange(std::string(Row.Range()))) {
            TLookupServices Lookup{*Part, *KeyTables, Query, {}};
            return {Part->GetWhois(Part->GetItem(0)), quellar::EntryText(Lookup, Part->GetItem(0))};
        }
    }
    // Otherwise a gone row is shown from its own texts.
    if (Row.EntryGone)
        return {RowHost(Row), GoneRowText(Row)};
    return ViewEntry(Row.CacheEntry);
}

int TWorkspace::WriteBlacklist(const std::string& FileName) {
    RefuseSettingsFile(FileName, Ini.FileName(), false);
    RefuseOwnFile(FileName);
    // A cache that was already open is cleaned before listing, and rows whose entries the cleaning
    // removed forget them. A cache opened just now is listed as it is.
    if (!OpenCacheDb()) {
        Cache->Maintain(&Context, false);
        ForgetRemovedEntries();
    }
    return quellar::WriteBlacklist(*Cache, *KeyTables, BlacklistSettings(Ini), Context, FileName);
}

// Rows keep their texts; an entry the cleaning removed is no longer theirs to show.
void TWorkspace::ForgetRemovedEntries() {
    // The set makes each row's check a lookup rather than a scan of the cache. Rows whose entry is
    // already null are skipped.
    std::unordered_set<const Tm_WhoIs*> Live;
    for (int i = 0; i < Cache->Count(); ++i)
        Live.insert(Cache->GetItem(i));
    for (int i = 0; i < Rows.Count(); ++i)
        if (Rows[i].CacheEntry && !Live.contains(Rows[i].CacheEntry))
            ForgetEntry(Rows[i]);
}

void TWorkspace::ForgetAllEntries() {
    for (int i = 0; i < Rows.Count(); ++i)
        ForgetEntry(Rows[i]);
}

void TWorkspace::Close() {
    // A pending cache location is applied before Ini.Save, so the saved settings hold it.
    if (SettingCacheLocation) {
        Ini.DbFileName = *SettingCacheLocation;
        SettingCacheLocation.reset();
    }
    std::exception_ptr First;
    // Each save is tried even when an earlier one throws. Only the first failure is kept and
    // rethrown after all three have been tried; later ones are dropped.
    const auto Attempt = [&First](auto&& Save) {
        try {
            Save();
        } catch (...) {
            if (!First)
                First = std::current_exception();
        }
    };
    if (Cache)
        Attempt([this] { Cache->Save(); });
    Attempt([this] { Priority->Save(); });
    Attempt([this] { Ini.Save(); });
    if (First)
        std::rethrow_exception(First);
}

} // namespace quellar
