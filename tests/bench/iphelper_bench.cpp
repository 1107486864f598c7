// Route table work at scale, inside a namespace with 10,000 routes: the route listing, and
// one route created and deleted through the netlink layer against the same route added and
// deleted with iproute2 in the same run. Needs root; the namespaces are removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../netconfig/netns.h"
#include "netconfig/iphelperqueries.h"
#include "platform/dnsconfig/dnsconfig.h"
#include "platform/iphelper/iphelper.h"
#include "platform/registry/registry.h"

namespace {

using namespace vantrel;
using testing::ipin;

// Routes loaded by the batch file in main; the listing benchmark reports an error if it sees fewer
// rows.
constexpr int tableroutes = 10000;

// Members are built in declaration order, so dns and registry exist before layer is made from dns,
// and layer exists before queries takes a reference to it.
struct Bench {
    std::string ns;
    unsigned va = 0;
    platform::SimDnsConfig dns;
    platform::SimRegistry registry;
    std::unique_ptr<platform::IpHelper> layer = platform::makenetlinkiphelper(dns);
    IpHelperQueries queries{*layer, registry};
    // Copied from the table's default route in main, then given its own destination, mask and
    // metric.
    platform::RouteRow row;  // the route created and deleted
};

// Set in main to a Bench on its stack only while RunSpecifiedBenchmarks runs; the benchmarks use
// it without a null check.
Bench* bench = nullptr;

// The listing is rebuilt into the same vector on each iteration, and the row counter reports the
// size of the last listing.
void BM_listroutetable(benchmark::State& state) {
    std::vector<std::string> lines;
    for (auto _ : state) {
        bench->queries.listroutetable(lines);
        benchmark::DoNotOptimize(lines.data());
    }
    if (lines.size() < tableroutes) state.SkipWithError("the table is not full");
    state.counters["rows"] = static_cast<double>(lines.size());
}

// Each iteration adds and then removes the same row, so the table is back at its start size before
// the next one, and the first refusal ends the loop so failed calls are not timed.
void BM_layer_createdelete(benchmark::State& state) {
    for (auto _ : state) {
        if (!bench->layer->createroute(bench->row).ok() ||
            !bench->layer->deleteroute(bench->row).ok()) {
            state.SkipWithError("the layer refused the route");
            break;
        }
    }
}

// What route control does for one route: read the table before the create and before the
// delete.
void BM_layer_createdelete_withtablereads(benchmark::State& state) {
    // Both table reads fall inside the timed iteration, and the rows vector is reused between
    // them.
    std::vector<platform::RouteRow> rows;
    for (auto _ : state) {
        bench->layer->routetable(rows);
        bool made = bench->layer->createroute(bench->row).ok();
        bench->layer->routetable(rows);
        // The delete is tried only when the create succeeded, but the second table read runs
        // either way.
        if (!made || !bench->layer->deleteroute(bench->row).ok()) {
            state.SkipWithError("the layer refused the route");
            break;
        }
    }
}

// Same prefix, gateway, device and metric as the row the layer benchmarks use, so the two ways of
// doing the same work can be compared directly.
void BM_iproute2_adddel(benchmark::State& state) {
    for (auto _ : state) {
        if (ipin(bench->ns,
                 {"route", "add", "10.250.0.0/24", "via", "10.77.1.2", "dev", "va", "metric", "5"})
                    .status != 0 ||
            ipin(bench->ns,
                 {"route", "del", "10.250.0.0/24", "via", "10.77.1.2", "dev", "va", "metric", "5"})
                    .status != 0) {
            state.SkipWithError("iproute2 refused the route");
            break;
        }
    }
}

// Units are chosen per benchmark: a full listing takes milliseconds, a single create and delete
// takes microseconds.
BENCHMARK(BM_listroutetable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_layer_createdelete)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_layer_createdelete_withtablereads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_iproute2_adddel)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!testing::cannetns()) {
        std::fprintf(stderr, "iphelper_bench: needs root and network namespaces\n");
        return 1;
    }
    testing::TestNamespace peer("benchpeer", false);
    testing::TestNamespace ns("bench", true);
    if (!peer.ok() || !ns.ok()) {
        // Both errors are printed together; the one that did not fail is expected to add nothing.
        std::fprintf(stderr, "iphelper_bench: %s%s\n", peer.error().c_str(), ns.error().c_str());
        return 1;
    }
    const std::vector<std::vector<std::string>> setup = {
        {"link", "set", "lo", "up"},
        {"link", "add", "va", "type", "veth", "peer", "name", "vb"},
        {"link", "set", "vb", "netns", peer.name()},
        {"addr", "add", "10.77.1.1/24", "dev", "va"},
        {"link", "set", "va", "up"},
        {"route", "add", "default", "via", "10.77.1.2", "dev", "va"},
    };
    for (const auto& args : setup) {
        if (ipin(ns.name(), args).status != 0) return 1;
    }
    ipin(peer.name(), {"addr", "add", "10.77.1.2/24", "dev", "vb"});
    ipin(peer.name(), {"link", "set", "vb", "up"});

    // The batch file lives in the temp directory, named after the namespace, and is removed
    // whether the load succeeds or fails.
    std::string batch = std::filesystem::temp_directory_path() / ("vantrel-routes-" + ns.name());
    {
        std::ofstream out(batch);
        for (int i = 0; i < tableroutes; ++i) {
            out << "route add 10." << 100 + i / 256 << "." << i % 256
                << ".0/24 via 10.77.1.2 dev va\n";
        }
    }
    int loaded = testing::runcommand({"ip", "-n", ns.name(), "-batch", batch}).status;
    std::filesystem::remove(batch);
    if (loaded != 0) return 1;

    // Built only after the namespaces and routes exist, so the layer and queries see the loaded
    // table.
    Bench b;
    b.ns = ns.name();
    bench = &b;
    // Loading has to succeed before any layer call is made.
    if (!b.queries.loadiphelper()) return 1;
    std::vector<platform::RouteRow> rows;
    b.layer->routetable(rows);
    std::fprintf(stderr, "iphelper_bench: %zu routes in %s\n", rows.size(), ns.name().c_str());
    // The last row whose destination is 0 is the default route from setup, so its remaining fields
    // become the template; if no such row exists, the row keeps its defaults.
    for (const auto& r : rows) {
        if (r.destination == 0) b.row = r;
    }
    b.row.destination = *iptexttonum("10.250.0.0");
    b.row.mask = *iptexttonum("255.255.255.0");
    b.row.metrics[0] = 5;
    b.row.type = 4;
    b.row.protocol = 3;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared before b goes out of scope at return.
    bench = nullptr;
    return 0;
}
