#include "common/CodePage.h"
#include "common/cli/CommandLine.h"
#include "common/cli/ExitCodes.h"
#include "quellar/cli/Commands.h"

namespace quellar {

namespace {

TSearchRequest Request(const TQuellarOptions& Options, const TINIObj& Settings) {
    TSearchRequest Request;
    Request.Address = ArgText(Options.Operand);
    Request.Servers = Settings.Servers;
    Request.Automatic = Options.Automatic.value_or(Settings.AutoSelect);
    Request.CacheFirst = Options.CacheFirst.value_or(Settings.UseCache);
    Request.StartHost = Options.Server             ? ArgText(*Options.Server)
                        : Settings.Servers.empty() ? ""
                                                   : Settings.Servers.front();
    return Request;
}

} // namespace

int Lookup(const TQuellarOptions& Options, TWorkspace& Workspace, TCliContext& Context,
           std::FILE* Out) {
    TINIObj& Settings = Workspace.Settings();
    const TSearchRequest Search = Request(Options, Settings);
    // A script may look up many addresses one command at a time: an answer from the cache
    // is read without loading the whole cache where its index allows.
    std::optional<std::string> Text = Workspace.QuickSearchOne(Search);
    if (!Text)
        Text = Workspace.EntryText(Workspace.SearchOne(Search));
    std::fputs(LfLines(SjisToUtf8(*Text)).c_str(), Out);
    Context.SetStatusText(Sjis("完了"));
    Settings.AutoSelect = Search.Automatic;
    Settings.UseCache = Search.CacheFirst;
    return kExitDone;
}

} // namespace quellar
