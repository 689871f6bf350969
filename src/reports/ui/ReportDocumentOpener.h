#pragma once
// Opening a report document (.bxl) into the report view (command 1238): the
// document's type text chooses the kind, and the form of the current kind
// is filled from the document's fields and pictures. The file is read on a
// worker thread behind the busy dialog; a document that cannot be read or
// is refused (see CMyDocument::LoadFile) changes nothing and is explained
// in the current language. UI thread only.

#include <QString>

class CDocumentImageFiles;
class CRptFmtView;

class CReportDocumentOpener {
public:
    CReportDocumentOpener(CRptFmtView& view, CDocumentImageFiles& images)
        : m_view(view), m_images(images) {}

    // Asks for a document in the storage folder and opens it; false when
    // cancelled or refused.
    bool Run();
    // Opens the document at `path`; false (after telling the user) when it
    // cannot be read.
    bool Open(const QString& path);

private:
    CRptFmtView& m_view;
    CDocumentImageFiles& m_images;
};
