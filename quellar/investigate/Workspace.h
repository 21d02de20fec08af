// Everything a Quellar action works with, in one place for the window and the command
// line alike: the settings, the key tables, the server priority database, the cache
// (opened by the first action that needs it), the ticker, the WHOIS exchange and the log.
#pragma once

#include "common/FileLock.h"
#include "common/RunContext.h"
#include "common/Ticker.h"
#include "quellar/db/CacheIndex.h"
#include "quellar/db/SrvPriorDb.h"
#include "quellar/db/UnitModule.h"
#include "quellar/investigate/Investigation.h"
#include "quellar/investigate/ResultRows.h"
#include "quellar/investigate/SingleSearch.h"
#include "quellar/lookup/KeyTables.h"
#include "quellar/lookup/QueryExecutor.h"
#include "quellar/lookup/WhoisExchange.h"
#include "quellar/settings/UnitINI.h"
#include "quellar/shared/SharedCache.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quellar {

// Settings with which no server can be asked as the user meant: no server at all, or a
// "Connect" entry that does not read (the real host would be reached instead).
class ESettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TWorkspace {
public:
    // Reads the settings file IniFile (UTF-8; its folder is the program's folder), builds
    // the key tables and opens the server priority database. Raises EDbDamaged when that
    // database cannot be read. Null Ticker: the system's.
    //
    // The priority database and the cache are locked against other processes from their
    // opening to their last save: each would otherwise save over the other's entries. A
    // lock held elsewhere is waited for up to LockWait, with a status text, and then
    // raises ELockBusy naming its holder; a stop request ends the wait with EExecSuspend.
    TWorkspace(const std::string& IniFile, TRunContext& Context,
               std::unique_ptr<TTicker> Ticker = nullptr,
               std::chrono::milliseconds LockWait = std::chrono::milliseconds(0));
    // Each database and the settings save themselves when destroyed, swallowing a
    // failure: a last resort only, since nobody can be told from there. Call Close.
    ~TWorkspace();
    TWorkspace(const TWorkspace&) = delete;
    TWorkspace& operator=(const TWorkspace&) = delete;

    TINIObj& Settings() { return Ini; }
    const TKeyTables& Keys() const { return *KeyTables; }
    const std::string& ProgramFolder() const { return Ini.ProgramFolder(); }
    const std::string& LogFileName() const { return Query.LogFileName; }
    // A server that cannot be reached is given up once its retries would last longer than
    // After in one query, instead of after its fifteenth failure in a row.
    void SetGiveUpAfter(std::chrono::milliseconds After) { Query.GiveUpAfterMs = After.count(); }
    // Bulk runs ask one address at a time whatever the setting "Parallel" says.
    void SetOneAtATime(bool On) { OneAtATime = On; }
    Tm_SrvPrior_Db& PriorityDb() { return *Priority; }
    // Null until OpenCacheDb.
    Tm_WhoIs_Db* CacheDb() { return Cache.get(); }
    // The shared cache's server when "DbFileName" names one and the cache is open; null
    // otherwise.
    TSharedCache* SharedCache() { return Shared.get(); }

    // The cache this workspace uses instead of the setting "DbFileName", which keeps its
    // value in the settings file: a file name (relative to the working folder) or a
    // shared cache's URI. Before the cache is opened.
    void UseCacheLocation(const std::string& Location);
    // Copies the cache file FileName (UTF-8), cleaned as it opens, into the shared cache,
    // merged with its entries; the number of ranges read. Raises ESettingsError when the
    // cache is no shared one, and the errors of opening either cache.
    int ImportCache(const std::string& FileName);
    // Writes the whole shared cache, cleaned, as a cache file to FileName.
    void ExportCache(const std::string& FileName);

    // Raises ESettingsError (the message names the settings file and what to write) when
    // the settings cannot serve a search or a bulk run.
    void CheckServerSettings() const;

    // Opens the cache of the setting "DbFileName" when it is not open yet (true then).
    // Raises EDbDamaged when the file cannot be read, EFileError when it is no ordinary
    // file, ELockBusy when another process holds it; the cache then stays closed. A
    // PostgreSQL URI there opens the shared cache on that server (ESharedCacheError when it
    // cannot be used); it is read for each lookup and never locked.
    bool OpenCacheDb();
    // Saves the cache when modified and closes it; on a failed save it stays open and the
    // error is raised. The result rows stay, their entries gone.
    void CloseCacheDb();

    // The single search of one typed address; opens the cache first.
    Tm_WhoIs* SearchOne(const TSearchRequest& Request);
    // The single search of one typed address when the cache answers it, read through the
    // cache's index without opening the cache whole (see WorkspaceQuickSearch.cpp): the text that
    // shows the entry. None when the search needs the whole cache or a server; the cache
    // may be open then. The cache file ends as SearchOne would leave it.
    std::optional<std::string> QuickSearchOne(const TSearchRequest& Request);
    // The text that shows an entry (null: the dummy), lines ending in CR LF.
    std::string EntryText(const Tm_WhoIs* Entry);
    // What shows an entry, or a result row (whose entry may be gone), and its server.
    struct TEntryView {
        std::string Host;
        std::string Text;
    };
    TEntryView ViewEntry(const Tm_WhoIs* Entry);
    TEntryView ViewRow(const Tt_Data& Row);

    // The bulk investigation over FileName (UTF-8) into ResultRows, which it clears first;
    // opens the cache first. Returns the result code 100; raises EExecSuspend when
    // stopped, and the errors of the cache and of the file; ESettingsFileClash when
    // FileName is the settings file.
    int RunInvestigation(const std::string& FileName, bool BlacklistTarget, TResultView& View);
    // What the last bulk investigation counted, however it ended.
    const TInvestigationTally& InvestigationTally() const { return LastTally; }
    // The report of ResultRows to FileName (UTF-8); returns 100. Raises EFileError, also
    // when FileName is a file the workspace reads (ReadFiles) or the investigated list
    // (ESettingsFileClash for the settings file).
    int WriteReport(const std::string& FileName);
    Tt_Data_List& ResultRows() { return Rows; }
    // Writes the blacklist of the whole cache to FileName (UTF-8) and returns 100. A cache
    // that was open already is cleaned first; one opened here was cleaned as it loaded.
    // Raises ESettingsFileClash when FileName is the settings file.
    int WriteBlacklist(const std::string& FileName);

    // Saves the cache, the priority database and the settings, in that order, trying
    // each; raises the first failure after all were tried. The locks go with the
    // workspace.
    void Close();

    // The files the workspace reads and keeps: settings, priority database, cache, log. An
    // output named as one of them would destroy it.
    std::vector<std::string> ReadFiles() const;
    // Raises EFileError when Output is one of ReadFiles().
    void RefuseOwnFile(const std::string& Output) const;

private:
    TLockWait LockWaitFor(const std::string& FileName) const;
    TCacheSettings CacheSettings() const;
    bool IndexUsable(const TCacheIndex& Index) const;
    bool IndexOpenCache();
    std::optional<std::string> SearchThroughIndex(const TSearchRequest& Request, uint32_t Address,
                                                  TCacheIndex& Index);
    void WriteBackPart(Tm_WhoIs_Db& Part, std::unique_ptr<TPieceFile> File, TCacheIndex& Index,
                       const std::vector<std::size_t>& Picked);
    TLookupServices Services();
    void ForgetRemovedEntries();
    void ForgetAllEntries();

    TRunContext& Context;
    const std::chrono::milliseconds LockWait;
    TINIObj Ini;
    std::unique_ptr<const TKeyTables> KeyTables;
    TFileLock PriorityLock; // before Priority: taken before it reads, let go after it saves
    std::unique_ptr<Tm_SrvPrior_Db> Priority;
    TFileLock CacheLock;
    std::unique_ptr<TSharedCache> Shared; // before Cache, which tells it its changes
    std::unique_ptr<Tm_WhoIs_Db> Cache;
    std::unique_ptr<TTicker> Ticks;
    TWhoisExchange Exchange;
    TQueryEnvironment Query;
    // Rows refer to entries of Cache: when it closes, or the cleaning removes a row's
    // entry, the row keeps its texts and refers to none.
    Tt_Data_List Rows;
    TInvestigationTally LastTally;
    bool OneAtATime = false;
    std::optional<std::string> SettingCacheLocation; // "DbFileName" as the file has it
};

} // namespace quellar
