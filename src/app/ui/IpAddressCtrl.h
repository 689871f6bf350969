#pragma once
// The IPv4 address control: a line edit for a dotted address whose value is
// the 32-bit address in host order. It shows any stored text as it is (a host
// name from config.ini, say) and remembers whether the operator edited it.
// UI thread only.

#include <QLineEdit>
#include <optional>

class CIpAddressCtrl : public QLineEdit {
    Q_OBJECT
public:
    explicit CIpAddressCtrl(QWidget* parent = nullptr);

    // Shows a stored text and marks the control as not edited.
    void SetStoredText(const QString& text);
    // The address, or nothing when the text is not a dotted IPv4 address.
    // An empty control is 0 (no address).
    std::optional<quint32> Address() const;
    // Whether the operator changed the text since SetStoredText.
    bool Edited() const { return isModified(); }
};
