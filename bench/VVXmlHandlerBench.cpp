// The XML handler against libxml2 used directly: write a file of 10,000
// elements with two attributes each (through an object's "WriteAsXml"), then
// read it back, each element's two attributes converted to numbers (through
// the object's "ReadFromXml" and getXmlAttribute). The reference writes the
// same document (UTF-16, indented, the same root) with the text writer on a
// file name and reads it with the text reader, converting the same
// attributes with strtol. Both run on the same folder, one pass each in turn
// (VVAlternatingRounds.h): "xml_ns" one pass of the handler, "reference_ns"
// one by hand, "ratio" the median of the rounds' quotients with their range,
// the number to watch.
//
// Reading deep files: 20,000 elements, unindented, in chains nested 8, 64
// or 250 deep (libxml2's default limit is 256), each element holding its
// number and then the next element. The handler gives each start its own
// text; the reference takes the same numbers from the text nodes as the
// reader streams them. A cost per element that grew with the depth would
// show as a ratio growing with it.
#include "VVAlternatingRounds.h"
#include "VVBenchRequire.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVValue.h"
#include "VVXmlBenchItems.h"
#include "VVXmlHandler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

/// Passes per timed batch of each side (VVAlternatingRounds.h): one, as a
/// pass writes or reads a whole file.
constexpr int kBatch = 1;

constexpr int kElementCount = kVVXmlBenchItemCount;

std::string benchFile(const char* name) {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("zelmio-xml-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return (folder / name).string();
}

void BM_XmlHandlerWriteThenRead(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        VVModularInit(nullptr, false);
        VVBenchRequire(
            VVClassRegister(VVSymbol("BenchItems"), "bench", &VVBenchItems::instantiate));
        VVObject items{VVSymbol("BenchItems")};
        VVObject handler{VVSymbol("XmlHandler")};
        VVBenchRequire(handler.instance()->setAttributeValue(kVVSym_object, VVValue(items)));
        const VVValue path(VVSymbol(benchFile("handler.xml").c_str()));
        auto& counter = *dynamic_cast<VVBenchItems*>(items.instance());
        next([&] {
            VVValue output;
            if (handler.instance()->sendMessage(kVVSym_Write, path, output) != kVVErrNone ||
                handler.instance()->sendMessage(kVVSym_Read, path, output) != kVVErrNone)
                state.SkipWithError("the handler failed");
            benchmark::DoNotOptimize(counter.sum);
        });

        state.SetItemsProcessed(state.iterations() * kElementCount);
    };
    auto referenceSide = [&](auto next) {
        const std::string path = benchFile("reference.xml");
        long sum = 0;
        next([&] {
            xmlTextWriterPtr w = xmlNewTextWriterFilename(path.c_str(), 0);
            xmlTextWriterStartDocument(w, nullptr, "UTF-16", "yes");
            xmlTextWriterSetIndent(w, 1);
            xmlTextWriterStartElement(w, BAD_CAST "zelmio");
            xmlTextWriterWriteAttribute(w, BAD_CAST "version", BAD_CAST "0.6");
            xmlTextWriterWriteAttribute(w, BAD_CAST "xmlns:xsi",
                                        BAD_CAST "http://www.w3.org/2001/XMLSchema-instance");
            xmlTextWriterWriteAttribute(w, BAD_CAST "xsi:schemaLocation",
                                        BAD_CAST
                                        "https://zelmio.org/schema/zelmio.xsd file:zelmio.xsd");
            for (int i = 0; i < kElementCount; ++i) {
                xmlTextWriterStartElement(w, BAD_CAST "item");
                xmlTextWriterWriteFormatAttribute(w, BAD_CAST "index", "%d", i);
                xmlTextWriterWriteFormatAttribute(w, BAD_CAST "level", "%d", i % 128);
                xmlTextWriterEndElement(w);
            }
            xmlTextWriterEndElement(w);
            xmlTextWriterEndDocument(w);
            xmlFreeTextWriter(w);

            xmlTextReaderPtr r = xmlNewTextReaderFilename(path.c_str());
            while (xmlTextReaderRead(r) == 1) {
                if (xmlTextReaderNodeType(r) != 1 ||
                    !xmlStrEqual(xmlTextReaderConstName(r), BAD_CAST "item"))
                    continue;
                for (const char* name : {"index", "level"}) {
                    if (xmlTextReaderMoveToAttribute(r, BAD_CAST name) != 1)
                        continue;
                    xmlChar* value = xmlTextReaderValue(r);
                    sum += std::strtol(reinterpret_cast<const char*>(value), nullptr, 10);
                    xmlFree(value);
                }
                xmlTextReaderMoveToElement(r);
            }
            xmlFreeTextReader(r);
            benchmark::DoNotOptimize(sum);
        });

        state.SetItemsProcessed(state.iterations() * kElementCount);
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "xml").run(candidate, reference);
        });
    });
}

constexpr int kDeepElementCount = 20000;

/// The deep file for depth, written once.
std::string deepFile(int depth) {
    const std::string path = benchFile(("deep" + std::to_string(depth) + ".xml").c_str());
    if (std::filesystem::exists(path))
        return path;
    std::string content = "<zelmio>";
    for (int written = 0; written < kDeepElementCount;) {
        const int chain = std::min(depth, kDeepElementCount - written);
        for (int i = 0; i < chain; ++i)
            content += "<d>" + std::to_string(written + i);
        for (int i = 0; i < chain; ++i)
            content += "</d>";
        written += chain;
    }
    content += "</zelmio>\n";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    return path;
}

/// Sums the value of every element start.
class VVBenchTexts : public VVObjectBase {
public:
    explicit VVBenchTexts(const VVValue& arguments) : VVObjectBase(arguments) {
        VVBenchRequire(registerMessage(VVSymbol("ReadFromXml"), &VVBenchTexts::readFromXml));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVBenchTexts(arguments);
    }
    long sum = 0;

private:
    VVErr readFromXml(const VVValue& input, VVValue&) {
        auto* handler = static_cast<VVXmlHandler*>(input[0].object());
        if (handler->xmlNodeStart && !handler->xmlNodeValue.empty())
            sum += handler->xmlNodeValue[0].as<int>();
        return kVVErrNone;
    }
};

void BM_XmlHandlerReadDeep(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        VVModularInit(nullptr, false);
        VVBenchRequire(
            VVClassRegister(VVSymbol("BenchTexts"), "bench", &VVBenchTexts::instantiate));
        VVObject texts{VVSymbol("BenchTexts")};
        VVObject handler{VVSymbol("XmlHandler")};
        VVBenchRequire(handler.instance()->setAttributeValue(kVVSym_object, VVValue(texts)));
        const VVValue path(VVSymbol(deepFile(static_cast<int>(state.range(0))).c_str()));
        auto& counter = *dynamic_cast<VVBenchTexts*>(texts.instance());
        next([&] {
            VVValue output;
            if (handler.instance()->sendMessage(kVVSym_Read, path, output) != kVVErrNone)
                state.SkipWithError("the handler failed");
            benchmark::DoNotOptimize(counter.sum);
        });

        state.SetItemsProcessed(state.iterations() * kDeepElementCount);
    };
    auto referenceSide = [&](auto next) {
        const std::string path = deepFile(static_cast<int>(state.range(0)));
        long sum = 0;
        next([&] {
            xmlTextReaderPtr r = xmlNewTextReaderFilename(path.c_str());
            while (xmlTextReaderRead(r) == 1)
                if (xmlTextReaderNodeType(r) == XML_READER_TYPE_TEXT)
                    sum += std::strtol(reinterpret_cast<const char*>(xmlTextReaderConstValue(r)),
                                       nullptr, 10);
            xmlFreeTextReader(r);
            benchmark::DoNotOptimize(sum);
        });

        state.SetItemsProcessed(state.iterations() * kDeepElementCount);
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "xml").run(candidate, reference);
        });
    });
}

BENCHMARK(BM_XmlHandlerWriteThenRead)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_XmlHandlerReadDeep)
    ->Arg(8)
    ->Arg(64)
    ->Arg(250)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
