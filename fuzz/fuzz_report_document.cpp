// Report documents from outside: whatever the header and record lengths
// claim, the reader refuses the file or reads only what it holds, never
// allocating beyond it, and whatever it read survives a save and a reload.

#include "reports/ReportDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void Walk(const BxmlNode& node) {
    (void)node.Name();
    (void)node.GetText();
    (void)node.GetInt();
    (void)node.FindChild("超声类型");
    for (const auto& child : node.Children()) {
        Walk(*child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMyDocument document;
    try {
        document.LoadDocument(std::span<const uint8_t>(data, size));
    } catch (const CFileFormatException&) {
        return 0;
    }
    Walk(document.Root());
    const std::vector<uint8_t> saved = document.SaveDocument();
    CMyDocument again;
    again.LoadDocument(saved);
    if (again.Root().Children().size() != document.Root().Children().size()) {
        std::abort();
    }
    return 0;
}
