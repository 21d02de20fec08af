// jemalloc reads its options from this symbol when the program starts. Huge pages cut
// the page faults of runs that fill hundreds of megabytes with small records; on a
// system where transparent huge pages are off the option changes nothing.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
