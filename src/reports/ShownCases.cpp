#include "reports/ShownCases.h"

void CShownCases::SetDocument(int kind, bool shown) {
    if (shown) {
        m_documentKinds.insert(kind);
    } else {
        m_documentKinds.erase(kind);
    }
}

CShownCases::Change CShownCases::AfterStoreChange(int kind, const std::string& number,
                                                  const std::function<bool()>& stored) const {
    if (m_documentKinds.count(kind) != 0) {
        return Change::Keep;
    }
    if (number == m_strUnsaved) {
        return Change::Renumber;
    }
    return stored() ? Change::Keep : Change::Close;
}
