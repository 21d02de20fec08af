#include "tavrine/IPListFile.h"

#include "common/FileReplace.h"
#include "common/LibCSV.h"

namespace tavrine {

namespace {

TFileReplacement OpenList(const TListOutput& Output) {
    if (Output.ToStandardOutput)
        return TFileReplacement::ForStandardOutput();
    return TFileReplacement(Output.FileName, TTempName::Unique(".IPLIST", ".$$$"));
}

} // namespace

TListOutput TListOutput::StandardOutput() {
    TListOutput Output({});
    Output.ToStandardOutput = true;
    return Output;
}

void AppendIPListLine(std::string& Out, const Tt_Data& Row) {
    // Three fields of a TCSVList without QuoteAll: only a line of one empty field is
    // quoted for being empty, which three fields never are.
    AppendCSVField(Out, Row.Address);
    Out += ',';
    AppendCSVField(Out, Row.Date);
    Out += ',';
    AppendCSVField(Out, Row.Detail);
}

std::string OutputFileName(const TListOutput& Output) {
    return Output.ToStandardOutput ? "/dev/stdout" : Output.FileName;
}

void WriteIPList(const TListOutput& Output, const Tt_Data_List& Rows, const TRunContext& Context) {
    TFileReplacement File = OpenList(Output);
    constexpr std::size_t Flush = 1u << 20;
    std::string Buffer;
    Buffer.reserve(Flush * 2);
    for (int i = 0; i < Rows.Count(); ++i) {
        AppendIPListLine(Buffer, Rows[i]);
        Buffer += "\r\n";
        if (Buffer.size() >= Flush) {
            // A large list takes a while: a stop (or a logout) meanwhile keeps the old file.
            if (Context.StopRequested())
                throw EExecSuspend();
            File.Write(Buffer);
            Buffer.clear();
        }
    }
    if (Context.StopRequested())
        throw EExecSuspend();
    File.Write(Buffer);
    File.Commit();
}

} // namespace tavrine
