// velmora-bxl: makes a report document from field values and picture files,
// or lists the nodes of one, so documents can be carried to the workstation
// or checked before they are opened.

#include "reports/ReportDocument.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fputs("usage: velmora-bxl make OUT.bxl [FIELD=VALUE ...] [PICTURE_NODE@FILE ...]\n"
               "       velmora-bxl list FILE.bxl\n"
               "FIELD is a node name such as 超声类型, 姓名, 超声所见; PICTURE_NODE is\n"
               "照片 or 图象1 to 图象4. Example:\n"
               "  velmora-bxl make r.bxl '超声类型=Single Image B Type Report' 姓名=张三 "
               "照片@scan.jpg\n",
               stderr);
    return 2;
}

void List(const BxmlNode& node, int depth) {
    for (const auto& child : node.Children()) {
        std::printf("%*s%s", depth * 2, "", child->Name().c_str());
        if (!child->Children().empty()) {
            std::printf("\n");
            List(*child, depth + 1);
        } else if (!child->HasData()) {
            std::printf(" (no data)\n");
        } else if (child->DataLength() > 256) {
            std::printf(" (%d bytes)\n", child->DataLength());
        } else {
            std::printf(" = %s\n", child->GetText().c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "list") == 0) {
        CMyDocument document;
        try {
            if (!document.LoadFile(argv[2])) {
                std::fprintf(stderr, "velmora-bxl: cannot read %s\n", argv[2]);
                return 1;
            }
        } catch (const CFileFormatException& e) {
            std::fprintf(stderr, "velmora-bxl: %s\n", e.what());
            return 1;
        }
        List(document.Root(), 0);
        return 0;
    }
    if (argc < 3 || std::strcmp(argv[1], "make") != 0) {
        return Usage();
    }
    CMyDocument document;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        const size_t at = arg.find('@');
        if (eq != std::string::npos && (at == std::string::npos || eq < at)) {
            document.Root().AddChild(arg.substr(0, eq), arg.substr(eq + 1));
        } else if (at != std::string::npos) {
            std::ifstream in(arg.substr(at + 1), std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "velmora-bxl: cannot read %s\n", arg.c_str() + at + 1);
                return 1;
            }
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
            document.Root().AddChild(arg.substr(0, at), bytes.data(),
                                     static_cast<int32_t>(bytes.size()));
        } else {
            return Usage();
        }
    }
    if (!document.SaveFile(argv[2])) {
        std::fprintf(stderr, "velmora-bxl: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
