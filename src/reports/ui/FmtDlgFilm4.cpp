#include "reports/ui/FmtDlgFilm4.h"

#include "reports/ReportKind.h"

namespace {

constexpr PatientBlockIds kIds = {1262, 1263, 1264, 1265, 1266, 1267, 1268, 1269, 1270,
                                  1271, 1466, 1467, 1272, 1273, 1274, 1275, 1276, 1277,
                                  1278, 1279, 1284, 1285, 1286, 1287, 1437};

constexpr DlgItem kBetween[] = {
    {1280, DlgKind::Custom, "Image", 14, 80, 162, 120},
    {1281, DlgKind::Custom, "Image", 178, 80, 162, 120},
    {1282, DlgKind::Custom, "Image", 14, 202, 162, 120},
    {1283, DlgKind::Custom, "Image", 178, 202, 162, 120},
};

} // namespace

CFmtDlgFilm4::CFmtDlgFilm4(QSize paper, QWidget* parent)
    : CReportForm(REPORT_ALL_IMAGES, paper, parent) {
    setObjectName(QStringLiteral("fmtDlgFilm4"));
    Build(kIds, {kBetween, {1280, 1281, 1282, 1283}, {}, false, true});
    FillSexList();
}
