// Parsing a large line list and looking up every line, as sign-in and the table fill do.
#include <benchmark/benchmark.h>

#include <string>

#include "protocol/scrambling.h"
#include "service/linelistdocument.h"

namespace {

// 20,000 entries over 40 areas, about 1.5 MB: addresses scrambled as the service sends them.
const std::string& document() {
    // Built once on first use. 40 areas times 500 lines gives 20,000 entries; line n of area a
    // gets address 127.0.a.(n % 250), so each address appears twice in an area, and its percent is
    // 9 followed by n % 10.
    static const std::string text = [] {
        vantrel::protocol::ProtocolContract c;
        std::string t;
        for (int area = 0; area < 40; ++area) {
            t += "[Area " + std::to_string(area) + " 区域]\r\n";
            for (int line = 0; line < 500; ++line) {
                std::string ip = "127.0." + std::to_string(area) + "." + std::to_string(line % 250);
                t += "line-" + std::to_string(area) + "-" + std::to_string(line) + " = " +
                     vantrel::protocol::scramble(ip, c.addressrecipe()) + ",9" +
                     std::to_string(line % 10) + "%,1,1|1,\r\n";
            }
        }
        return t;
    }();
    return text;
}

void BM_Parse(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        // The document is parsed and dropped on each iteration, so the timing covers both
        // construction and destruction; the byte rate is iterations times document size.
        vantrel::LineListDocument doc(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_LookupEveryLine(benchmark::State& state) {
    // Parsed once outside the timed loop, so only the lookups are measured; the length total keeps
    // them from being optimized away.
    vantrel::LineListDocument doc(document());
    for (auto _ : state) {
        size_t total = 0;
        for (const auto& area : doc.areas()) {
            for (const auto& key : doc.lines(area)) total += doc.value(area, key).size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_LookupEveryLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
