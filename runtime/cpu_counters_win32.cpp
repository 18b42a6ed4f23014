// The processor counters on Windows: per core, the kernel's per-processor times from ntdll
// (SystemProcessorPerformanceInformation), read processor group by processor group; for the
// whole machine, GetSystemTimes. /proc/stat is never opened here, not even where the
// current drive has one (wine's drive for the host's root does): the kernel's counters are
// what Windows counts.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/cpu_counters.h"
#include "runtime/processor_groups.h"

namespace {

// ntdll's queries are looked up at run time: the program links no library for them, and a
// system without the group-numbered query still runs it.
using QueryInformation = LONG(WINAPI*)(ULONG info_class, PVOID info, ULONG length, PULONG returned);
// The input of the group-numbered query (Windows 7 on) is the group's number, a USHORT.
using QueryInformationEx = LONG(WINAPI*)(ULONG info_class, PVOID input, ULONG input_length,
                                         PVOID info, ULONG length, PULONG returned);

constexpr ULONG kSystemProcessorPerformanceInformation = 8;

struct Kernel {
    QueryInformation query = nullptr;
    QueryInformationEx query_ex = nullptr;
    std::vector<int> group_sizes;        // active logical processors of each processor group
    std::vector<KAFFINITY> group_masks;  // and which they are; empty when the system did not say
};

// The active processors of each group, as the system lists them.
std::vector<KAFFINITY> active_masks() {
    std::vector<KAFFINITY> masks;
    DWORD bytes = 0;
    GetLogicalProcessorInformationEx(RelationGroup, nullptr, &bytes);
    std::vector<unsigned char> buffer(bytes);
    auto* info = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (bytes == 0 || !GetLogicalProcessorInformationEx(RelationGroup, info, &bytes)) return masks;
    const PROCESSOR_GROUP_INFO* groups = info->Group.GroupInfo;
    for (WORD g = 0; g < info->Group.ActiveGroupCount; ++g)
        masks.push_back(groups[g].ActiveProcessorMask);
    return masks;
}

template <class Function>
Function entry_point(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Looked up once: the entry points, and the processor groups, which keep their processors
// while the system runs.
const Kernel& kernel() {
    static const Kernel k = [] {
        Kernel found;
        if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
            found.query = entry_point<QueryInformation>(ntdll, "NtQuerySystemInformation");
            found.query_ex = entry_point<QueryInformationEx>(ntdll, "NtQuerySystemInformationEx");
        }
        const WORD groups = GetActiveProcessorGroupCount();
        for (WORD g = 0; g < groups; ++g)
            found.group_sizes.push_back(int(GetActiveProcessorCount(g)));
        found.group_masks = active_masks();
        return found;
    }();
    return k;
}

FrProcessorReadState& read_state() {
    static FrProcessorReadState state;
    return state;
}

// The kernel's records, as many as `bytes` holds, as FrProcessorTimes.
int times_of(const SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION* records, ULONG bytes,
             FrProcessorTimes* to) {
    ULONG n = bytes / sizeof *records;
    if (n > ULONG(kFrMaxCpus)) n = kFrMaxCpus;
    for (ULONG i = 0; i < n; ++i) {
        to[i] = {std::uint64_t(records[i].IdleTime.QuadPart),
                 std::uint64_t(records[i].KernelTime.QuadPart),
                 std::uint64_t(records[i].UserTime.QuadPart)};
    }
    return int(n);
}

int read_group(void*, int group, FrProcessorTimes* to) {
    SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION records[kFrMaxCpus];
    USHORT number = USHORT(group);
    ULONG bytes = 0;
    if (kernel().query_ex(kSystemProcessorPerformanceInformation, &number, sizeof number, records,
                          sizeof records, &bytes) < 0)
        return -1;
    return times_of(records, bytes < sizeof records ? bytes : sizeof records, to);
}

int read_own_group(void*, FrProcessorTimes* to) {
    if (!kernel().query) return -1;
    SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION records[kFrMaxCpus];
    ULONG bytes = 0;
    if (kernel().query(kSystemProcessorPerformanceInformation, records, sizeof records, &bytes) < 0)
        return -1;
    return times_of(records, bytes < sizeof records ? bytes : sizeof records, to);
}

int thread_group(void*) {
    PROCESSOR_NUMBER at{};
    GetCurrentProcessorNumberEx(&at);
    return at.Group;
}

// Setting a thread's group affinity confines it to that group, which also becomes the group
// a read without a group number gives; since Windows 11 a thread left alone may run in every
// group. In a group where the thread already is, it keeps the processors it was given there.
bool keep_in_group(void*, int group) {
    GROUP_AFFINITY now{};
    if (!GetThreadGroupAffinity(GetCurrentThread(), &now)) return false;
    const std::vector<KAFFINITY>& masks = kernel().group_masks;
    GROUP_AFFINITY to{};
    to.Group = WORD(group);
    if (now.Group == to.Group)
        to.Mask = now.Mask;
    else if (std::size_t(group) < masks.size())
        to.Mask = masks[std::size_t(group)];
    return to.Mask != 0 && SetThreadGroupAffinity(GetCurrentThread(), &to, nullptr);
}

}  // namespace

// Windows numbers the logical processors across the groups in group order, which is the
// order of the reading: a core's number is its position.
int fr_read_cpu_times(FrCpuReading& reading) {
    const Kernel& k = kernel();
    const FrProcessorSource source{int(k.group_sizes.size()),
                                 k.group_sizes.data(),
                                 k.query_ex ? read_group : nullptr,
                                 read_own_group,
                                 thread_group,
                                 keep_in_group,
                                 nullptr};
    std::string note;
    const int n = fr_read_processor_groups(source, read_state(), reading.idle, reading.total, note);
    if (!note.empty()) std::fputs(note.c_str(), stderr);
    reading.count = n < 0 ? 0 : n;
    reading.left_out = 0;
    for (int i = 0; i < reading.count; ++i) reading.id[i] = i;
    return n;
}

// The kernel's times of each processor, which no file holds.
const char* fr_cpu_times_name() { return "processor times"; }

void fr_cpu_times_new_baseline() {
    fr_new_processor_baseline(read_state());
}

// --- The whole machine

namespace {

std::uint64_t filetime_value(const FILETIME& t) {
    return std::uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// The kernel counts in 100 ns units; a USER_HZ tick is 10 ms.
constexpr std::uint64_t kFiletimePerJiffy = 100000;

}  // namespace

// The kernel time includes the idle time. Windows keeps no iowait: a processor waiting for
// I/O is idle.
FrCpuJiffies fr_cpu_jiffies() {
    FrCpuJiffies j;
    FILETIME idle, kernel, user;
    if (!GetSystemTimes(&idle, &kernel, &user)) return j;
    const std::uint64_t i = filetime_value(idle), k = filetime_value(kernel);
    j.user = filetime_value(user) / kFiletimePerJiffy;
    j.system = (k > i ? k - i : 0) / kFiletimePerJiffy;
    j.idle = i / kFiletimePerJiffy;
    return j;
}
