#include "reports/ReportDocument.h"

#include "app/AnsiText.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/utsname.h>

namespace {

constexpr int32_t kLeaf = '*';
constexpr int32_t kBegin = '{';
constexpr int32_t kEnd = '}';
constexpr size_t kRecordHead = 12;

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void PutU32At(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x < 0x80 && y < 0x80) {
            if (std::tolower(x) != std::tolower(y)) {
                return false;
            }
        } else if (x != y) {
            return false;
        }
    }
    return true;
}

// The packed version of the running kernel, major in the low byte and minor
// in the next, as the header's informational writer version.
uint32_t SystemVersion() {
    utsname name{};
    unsigned major = 0;
    unsigned minor = 0;
    if (uname(&name) == 0) {
        std::sscanf(name.release, "%u.%u", &major, &minor);
    }
    return (major & 0xFF) | (minor & 0xFF) << 8;
}

void AppendHeader(std::vector<uint8_t>& out, const BxmlHeader& header) {
    out.insert(out.end(), header.magic, header.magic + sizeof header.magic);
    out.push_back(static_cast<uint8_t>(header.reserved1));
    out.push_back(static_cast<uint8_t>(header.reserved1 >> 8));
    PutU32(out, header.version);
    PutU32(out, header.systemVersion);
    PutU32(out, header.time);
    PutU32(out, static_cast<uint32_t>(header.fileLength));
    PutU32(out, header.reserved2);
}

void AppendRecord(std::vector<uint8_t>& out, int32_t type, const std::string& name,
                  int32_t dataLength) {
    PutU32(out, static_cast<uint32_t>(type));
    PutU32(out, static_cast<uint32_t>(name.size()));
    PutU32(out, static_cast<uint32_t>(dataLength));
    out.insert(out.end(), name.begin(), name.end());
}

void AppendNode(std::vector<uint8_t>& out, const BxmlNode& node) {
    if (!node.Children().empty()) {
        AppendRecord(out, kBegin, node.AnsiName(), 0);
        for (const auto& child : node.Children()) {
            AppendNode(out, *child);
        }
        AppendRecord(out, kEnd, node.AnsiName(), 0);
        return;
    }
    AppendRecord(out, kLeaf, node.AnsiName(), node.DataLength());
    out.insert(out.end(), node.Data().begin(), node.Data().end());
}

} // namespace

BxmlNode* BxmlNode::AppendRaw(std::string ansiName) {
    m_children.push_back(std::make_unique<BxmlNode>(std::move(ansiName), this));
    return m_children.back().get();
}

void BxmlNode::SetData(std::vector<uint8_t> data) {
    m_nDataLength = static_cast<int32_t>(data.size());
    m_data = std::move(data);
}

BxmlNode* BxmlNode::AddChild(std::string_view name, std::string_view text) {
    if (!UnencodableCharacter(text).empty()) {
        return nullptr;
    }
    BxmlNode* child = AddChild(name, nullptr, -1);
    if (child) {
        const std::string ansi = ToAnsi(text);
        child->SetData(std::vector<uint8_t>(ansi.begin(), ansi.end()));
    }
    return child;
}

BxmlNode* BxmlNode::AddChild(std::string_view name, int32_t value) {
    std::vector<uint8_t> bytes;
    PutU32(bytes, static_cast<uint32_t>(value));
    BxmlNode* child = AddChild(name, nullptr, -1);
    if (child) {
        child->SetData(std::move(bytes));
    }
    return child;
}

BxmlNode* BxmlNode::AddChild(std::string_view name, const void* bytes, int32_t length) {
    if (!UnencodableCharacter(name, kNameCodePage).empty()) {
        return nullptr;
    }
    BxmlNode* child = AppendRaw(ToCodePage(name, kNameCodePage));
    if (length >= 1 && bytes) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        child->SetData(std::vector<uint8_t>(p, p + length));
    }
    return child;
}

bool BxmlNode::NameEquals(std::string_view utf8Name) const {
    // Decoding first keeps two different double-byte names apart: folding
    // the raw bytes would also fold trail bytes that happen to be letters.
    return EqualsIgnoringAsciiCase(FromCodePage(m_strName, kNameCodePage), utf8Name);
}

BxmlNode* BxmlNode::FindChild(std::string_view name) const {
    for (const auto& child : m_children) {
        if (child->NameEquals(name)) {
            return child.get();
        }
    }
    return nullptr;
}

void BxmlNode::FindChildren(std::string_view name, std::vector<BxmlNode*>& found) const {
    for (const auto& child : m_children) {
        if (child->NameEquals(name)) {
            found.push_back(child.get());
        }
    }
}

std::string BxmlNode::GetChildText(std::string_view name) const {
    const BxmlNode* child = FindChild(name);
    return child ? child->GetText() : std::string();
}

std::string BxmlNode::GetText() const {
    if (m_data.empty()) {
        return {};
    }
    const auto* begin = reinterpret_cast<const char*>(m_data.data());
    return FromAnsi(std::string_view(begin, strnlen(begin, m_data.size())));
}

int32_t BxmlNode::GetInt() const {
    if (m_data.size() < 4) {
        return 0;
    }
    return static_cast<int32_t>(ReadU32(m_data.data()));
}

std::string BxmlNode::Name() const {
    return FromCodePage(m_strName, kNameCodePage);
}

CMyDocument::CMyDocument() : m_pRoot(std::make_unique<BxmlNode>("root")) {
    m_header.systemVersion = SystemVersion();
}

void CMyDocument::LoadDocument(std::span<const uint8_t> file) {
    m_pRoot = std::make_unique<BxmlNode>("root");
    if (file.size() < kHeaderSize) {
        throw CFileFormatException("文件格式错误！请确认你所打开的是规划文档。");
    }
    BxmlHeader header;
    std::memcpy(header.magic, file.data(), sizeof header.magic);
    header.reserved1 = static_cast<uint16_t>(file[6] | file[7] << 8);
    header.version = ReadU32(&file[8]);
    header.systemVersion = ReadU32(&file[12]);
    header.time = ReadU32(&file[16]);
    header.fileLength = static_cast<int32_t>(ReadU32(&file[20]));
    header.reserved2 = ReadU32(&file[24]);

    const std::string_view magic(header.magic, strnlen(header.magic, sizeof header.magic));
    if (!EqualsIgnoringAsciiCase(magic, "!BXML")) {
        throw CFileFormatException("文件格式错误！请确认你所打开的是规划文档。");
    }
    if (header.version != kFormatVersion) {
        char text[96];
        std::snprintf(text, sizeof text, "文档版本不匹配！该文档的版本为：0x%x", header.version);
        throw CFileFormatException(text);
    }
    if (header.fileLength < 0 || static_cast<size_t>(header.fileLength) != file.size()) {
        throw CFileFormatException("文件格式错误：文档长度不匹配！");
    }
    m_header = header;

    // Levels are read with an explicit stack of open nodes, so a deeply
    // nested file cannot exhaust the program's stack.
    size_t pos = kHeaderSize;
    BxmlNode* parent = m_pRoot.get();
    int depth = 0;
    while (file.size() - pos >= kRecordHead) {
        const auto type = static_cast<int32_t>(ReadU32(&file[pos]));
        const auto nameLength = static_cast<int32_t>(ReadU32(&file[pos + 4]));
        const auto dataLength = static_cast<int32_t>(ReadU32(&file[pos + 8]));
        pos += kRecordHead;
        if (nameLength < 1) {
            throw CFileFormatException("文件格式错误：错误的节点名称长度！");
        }
        if (static_cast<size_t>(nameLength) > file.size() - pos) {
            return; // truncated: keep what was read completely
        }
        std::string name(reinterpret_cast<const char*>(&file[pos]),
                         static_cast<size_t>(nameLength));
        pos += static_cast<size_t>(nameLength);

        if (type == kEnd) {
            if (!EqualsIgnoringAsciiCase(
                    FromCodePage(name, BxmlNode::kNameCodePage),
                    FromCodePage(parent->AnsiName(), BxmlNode::kNameCodePage))) {
                throw CFileFormatException("文件格式错误：EOF_COLLECTION节点的名称不匹配！");
            }
            if (!parent->Parent()) {
                return; // the top level was closed
            }
            parent = parent->Parent();
            --depth;
            continue;
        }
        if (type == kLeaf && dataLength >= 1) {
            if (static_cast<size_t>(dataLength) > file.size() - pos) {
                return; // truncated data: the node is dropped
            }
            BxmlNode* node = parent->AppendRaw(std::move(name));
            node->SetData(std::vector<uint8_t>(&file[pos], &file[pos] + dataLength));
            pos += static_cast<size_t>(dataLength);
            continue;
        }
        BxmlNode* node = parent->AppendRaw(std::move(name));
        if (type == kBegin) {
            if (++depth > kMaxDepth) {
                throw CFileFormatException("文件格式错误：节点嵌套过深！");
            }
            parent = node;
        }
    }
}

bool CMyDocument::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
        return false;
    }
    LoadDocument(bytes);
    return true;
}

std::vector<uint8_t> CMyDocument::SaveDocument() {
    std::vector<uint8_t> out;
    AppendHeader(out, m_header);
    for (const auto& child : m_pRoot->Children()) {
        AppendNode(out, *child);
    }
    m_header.time = static_cast<uint32_t>(std::time(nullptr));
    m_header.fileLength = static_cast<int32_t>(out.size());
    PutU32At(out, 16, m_header.time);
    PutU32At(out, 20, static_cast<uint32_t>(m_header.fileLength));
    return out;
}

bool CMyDocument::SaveFile(const std::string& path) {
    const std::vector<uint8_t> bytes = SaveDocument();
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}
