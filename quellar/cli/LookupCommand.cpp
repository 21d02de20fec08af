#include "quellar/cli/LookupCommand.h"

#include "common/CodePage.h"
#include "common/IniFile.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "common/ProgramFolder.h"
#include "common/Ticker.h"
#include "quellar/db/SrvPriorDb.h"
#include "quellar/db/XMLErrors.h"
#include "quellar/investigate/SearchOne.h"
#include "quellar/lookup/Keys.h"
#include "quellar/ui/UnitINI.h"

#include <memory>

namespace quellar {

namespace {

// Status texts on the terminal's last line, only when standard error is a terminal.
class TLookupContext final : public TRunContext {
public:
    TLookupContext(const TClock& Clock, const volatile std::sig_atomic_t& Stop, std::FILE* Err,
                   bool Show)
        : RunClock(Clock), Stop(Stop), Err(Err), Show(Show) {}
    ~TLookupContext() override {
        if (Show)
            std::fputs("\r\033[K", Err);
    }
    const TClock& Clock() const override { return RunClock; }
    bool StopRequested() const override { return Stop != 0; }
    void SetStatusText(const std::string& Text) override {
        if (Show)
            std::fprintf(Err, "\r\033[K%s", SjisToUtf8(Text.substr(0, 200)).c_str());
    }

private:
    const TClock& RunClock;
    const volatile std::sig_atomic_t& Stop;
    std::FILE* Err;
    bool Show;
};

std::unique_ptr<TClock> MakeClock(const TQuellarOptions& Options) {
    if (!Options.Today)
        return std::make_unique<TSystemClock>();
    const TSystemClock Now;
    return std::make_unique<TFixedClock>(StrToDateFmt(*Options.Today, "YYYY/MM/DD", Now));
}

TKeySettingsRows KeyRows(const TINIObj& Settings) {
    return {Settings.ErrRange, Settings.Reserved, Settings.Provider, Settings.Safe,
            Settings.Warn,     Settings.IP32,     Settings.IPFilter, Settings.IPBlack};
}

void PrintError(std::FILE* Err, const std::string& SjisMessage) {
    std::fprintf(Err, "quellar-cli: %s\n", SjisToUtf8(SjisMessage).c_str());
}

int Lookup(const TQuellarOptions& Options, TRunContext& Context, TINIObj& Settings,
           std::FILE* Out) {
    const auto Keys = BuildKeyTables(KeyRows(Settings));
    Tm_SrvPrior_Db Priority(Settings.ProgramFolder() + "DbSrvLst.xdb", Settings.ResetCache,
                            Context.Clock());
    Tm_WhoIs_Db Cache(Context, Settings.DbFileName,
                      TCacheSettings{Settings.DayDbCached, Settings.DayDbExpired,
                                     Settings.DayDbIP32, Settings.ResetCache, Keys.get()});
    TSystemTicker Ticker;
    TWhoisExchange Exchange(Context, Settings.Connect);
    TQueryEnvironment Query{
        Context, Ticker, Exchange, Settings.ProgramFolder() + "Quellar.LOG", {}};
    TLookupServices Services{Cache, *Keys, Query, {}};

    TSearchRequest Request;
    Request.Address = Utf8ToSjis(Options.Address);
    Request.Servers = Settings.Servers;
    Request.Automatic = Options.Automatic.value_or(Settings.AutoSelect);
    Request.CacheFirst = Options.CacheFirst.value_or(Settings.UseCache);
    Request.StartHost =
        Options.Server.value_or(Settings.Servers.empty() ? "" : Settings.Servers.front());

    const Tm_WhoIs* Entry = SearchOne(Services, Priority, Request);
    std::fputs(SjisToUtf8(EntryText(Services, Entry)).c_str(), Out);
    Context.SetStatusText(Sjis("完了"));
    Cache.Save();
    Priority.Save();
    Settings.AutoSelect = Request.Automatic;
    Settings.UseCache = Request.CacheFirst;
    Settings.Save();
    return kExitDone;
}

} // namespace

int RunLookup(const TQuellarOptions& Options, const volatile std::sig_atomic_t& Stop,
              std::FILE* Out, std::FILE* Err, bool ErrIsTerminal) {
    std::unique_ptr<TClock> Clock;
    try {
        Clock = MakeClock(Options);
    } catch (const EConvertError&) {
        std::fprintf(Err, "quellar-cli: --today takes a date YYYY/MM/DD, not '%s'\n",
                     Options.Today->c_str());
        return kExitUsage;
    }
    const std::string IniFile = ResolveSettingsFile("Quellar", Options.IniFile);
    if (IniFile.empty()) {
        std::fputs("quellar-cli: no folder for the settings file Quellar.INI\n", Err);
        return kExitFailed;
    }
    TLookupContext Context(*Clock, Stop, Err, ErrIsTerminal);
    try {
        TINIObj Settings(IniFile);
        return Lookup(Options, Context, Settings, Out);
    } catch (const EExecSuspend& Stopped) {
        PrintError(Err, Stopped.what());
        return kExitStopped;
    } catch (const EDbDamaged& Damaged) {
        PrintError(Err, Sjis("データベースが壊れています。") + Damaged.what());
        return kExitFailed;
    } catch (const std::exception& Error) {
        PrintError(Err, Error.what());
        return kExitFailed;
    }
}

} // namespace quellar
