#pragma once
// Report documents (.bxl): a tree of named nodes carrying text, integers or
// file bytes, written after a 28-byte header. Node names and texts are kept
// as bytes, exactly as they stand in the file; the accessors convert to and
// from UTF-8. Node names are the format's own words ("姓名", "超声所见"),
// GBK on every machine; texts are in the legacy code page of the machine
// that wrote them. Loading throws CFileFormatException on a malformed file;
// nothing else throws. Any thread, one owner.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class CFileFormatException : public std::runtime_error {
public:
    explicit CFileFormatException(const std::string& message) : std::runtime_error(message) {}
    // The message text (UTF-8).
    std::string GetMessage() const { return what(); }
};

class BxmlNode {
public:
    explicit BxmlNode(std::string ansiName, BxmlNode* parent = nullptr)
        : m_strName(std::move(ansiName)), m_pParent(parent) {}
    BxmlNode(const BxmlNode&) = delete;
    BxmlNode& operator=(const BxmlNode&) = delete;

    // The code page of node names.
    static constexpr const char* kNameCodePage = "GBK";

    // A leaf holding the text in the legacy code page. Each AddChild adds
    // nothing and returns null when the name (in GBK) or the text cannot be
    // written whole (UnencodableCharacter names the character).
    BxmlNode* AddChild(std::string_view name, std::string_view text);
    // A leaf holding a little-endian 32-bit integer.
    BxmlNode* AddChild(std::string_view name, int32_t value);
    // A leaf holding a copy of the bytes; no data when the length is below 1.
    BxmlNode* AddChild(std::string_view name, const void* bytes, int32_t length);

    // The first child whose name equals `name` (UTF-8), ignoring ASCII case;
    // null when there is none.
    BxmlNode* FindChild(std::string_view name) const;
    void FindChildren(std::string_view name, std::vector<BxmlNode*>& found) const;
    // GetText of the first matching child, empty when there is none.
    std::string GetChildText(std::string_view name) const;

    // The data as text (UTF-8); empty without data.
    std::string GetText() const;
    // The first four data bytes as a signed little-endian integer; 0 when the
    // node holds fewer than four bytes.
    int32_t GetInt() const;

    const std::string& AnsiName() const { return m_strName; }
    std::string Name() const;
    bool HasData() const { return m_nDataLength >= 0; }
    // -1 for a node without data.
    int32_t DataLength() const { return m_nDataLength; }
    const std::vector<uint8_t>& Data() const { return m_data; }
    BxmlNode* Parent() const { return m_pParent; }
    const std::vector<std::unique_ptr<BxmlNode>>& Children() const { return m_children; }

    // Used by the reader: a child with the name as read from the file.
    BxmlNode* AppendRaw(std::string ansiName);
    void SetData(std::vector<uint8_t> data);

private:
    bool NameEquals(std::string_view utf8Name) const;

    std::string m_strName;
    std::vector<uint8_t> m_data;
    int32_t m_nDataLength = -1;
    BxmlNode* m_pParent;
    std::vector<std::unique_ptr<BxmlNode>> m_children;
};

struct BxmlHeader {
    char magic[6] = {'!', 'B', 'X', 'M', 'L', 0};
    uint16_t reserved1 = 0;
    uint32_t version = 0x20061224;
    uint32_t systemVersion = 0;
    uint32_t time = 0;
    int32_t fileLength = -1;
    uint32_t reserved2 = 0;
};

class CMyDocument {
public:
    static constexpr uint32_t kFormatVersion = 0x20061224;
    static constexpr size_t kHeaderSize = 28;
    // Deeper nesting is refused as a format error.
    static constexpr int kMaxDepth = 256;

    CMyDocument();

    BxmlNode& Root() { return *m_pRoot; }
    const BxmlNode& Root() const { return *m_pRoot; }
    const BxmlHeader& Header() const { return m_header; }

    // Reads a whole document from the bytes of a file into a fresh tree.
    // Throws CFileFormatException; the tree is then unspecified and must
    // not be used.
    void LoadDocument(std::span<const uint8_t> file);
    // Reads the file at `path`; false when it cannot be read (throws as
    // LoadDocument for a malformed one).
    bool LoadFile(const std::string& path);

    // The bytes of the document, header time and length filled in.
    std::vector<uint8_t> SaveDocument();
    // Writes to a temporary file beside `path` and renames it into place.
    bool SaveFile(const std::string& path);

private:
    std::unique_ptr<BxmlNode> m_pRoot;
    BxmlHeader m_header;
};
