// The XML handler against libxml2 used directly: write a file of 10,000
// elements with two attributes each (through an object's "WriteAsXml"), then
// read it back, each element's two attributes converted to numbers (through
// the object's "ReadFromXml" and getXmlAttribute). The reference writes the
// same document (UTF-16, indented, the same root) with the text writer on a
// file name and reads it with the text reader, converting the same
// attributes with strtol. Both run on the same folder; the ratio is the
// number to watch.
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVValue.h"
#include "VVXmlHandler.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kElementCount = 10000;

std::string benchFile(const char* name) {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("zelmio-xml-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return (folder / name).string();
}

/// Writes the elements and sums what it reads back, so nothing is folded away.
class VVBenchItems : public VVObjectBase {
public:
    explicit VVBenchItems(const VVValue& arguments) : VVObjectBase(arguments) {
        registerMessage(VVSymbol("WriteAsXml"), &VVBenchItems::writeAsXml);
        registerMessage(VVSymbol("ReadFromXml"), &VVBenchItems::readFromXml);
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVBenchItems(arguments);
    }
    long sum = 0;

private:
    VVErr writeAsXml(const VVValue& input, VVValue&) {
        xmlTextWriterPtr w = static_cast<VVXmlHandler*>(input[0].object())->xmlWriter;
        for (int i = 0; i < kElementCount; ++i) {
            xmlTextWriterStartElement(w, BAD_CAST "item");
            xmlTextWriterWriteFormatAttribute(w, BAD_CAST "index", "%d", i);
            xmlTextWriterWriteFormatAttribute(w, BAD_CAST "level", "%d", i % 128);
            xmlTextWriterEndElement(w);
        }
        return kVVErrNone;
    }
    VVErr readFromXml(const VVValue& input, VVValue&) {
        static const VVSymbol item("item"), index("index"), level("level");
        auto* handler = static_cast<VVXmlHandler*>(input[0].object());
        if (!handler->xmlNodeStart || handler->xmlNodeName != item)
            return kVVErrNone;
        if (handler->getXmlAttribute(index, mValue, false, false) == kVVErrNone)
            sum += mValue[0].as<int>();
        if (handler->getXmlAttribute(level, mValue, false, false) == kVVErrNone)
            sum += mValue[0].as<int>();
        return kVVErrNone;
    }
    VVValue mValue;
};

void BM_XmlHandlerWriteThenRead(benchmark::State& state) {
    VVModularInit(nullptr, false);
    VVClassRegister(VVSymbol("BenchItems"), "bench", &VVBenchItems::instantiate);
    VVObject items{VVSymbol("BenchItems")};
    VVObject handler{VVSymbol("XmlHandler")};
    handler.instance()->setAttributeValue(kVVSym_object, VVValue(items));
    const VVValue path(VVSymbol(benchFile("handler.xml").c_str()));
    auto& counter = *dynamic_cast<VVBenchItems*>(items.instance());
    for (auto _ : state) {
        VVValue output;
        if (handler.instance()->sendMessage(kVVSym_Write, path, output) != kVVErrNone ||
            handler.instance()->sendMessage(kVVSym_Read, path, output) != kVVErrNone)
            state.SkipWithError("the handler failed");
        benchmark::DoNotOptimize(counter.sum);
    }
    state.SetItemsProcessed(state.iterations() * kElementCount);
}

void BM_XmlHandlerWriteThenReadReference(benchmark::State& state) {
    const std::string path = benchFile("reference.xml");
    long sum = 0;
    for (auto _ : state) {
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
    }
    state.SetItemsProcessed(state.iterations() * kElementCount);
}

BENCHMARK(BM_XmlHandlerWriteThenRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlHandlerWriteThenReadReference)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
