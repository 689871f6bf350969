#include "reports/ui/PatientBlock.h"

#include "reports/ui/ReportForm.h"

void CarryPatientBlock(const CReportForm& from, CReportForm& to) {
    using Field = CReportForm::Field;
    const bool blank = to.FieldText(Field::Name).isEmpty() && to.FieldText(Field::ID).isEmpty();
    const bool named =
        !from.FieldText(Field::Name).isEmpty() || !from.FieldText(Field::ID).isEmpty();
    for (Field field :
         {Field::Name, Field::Age, Field::ID, Field::Inpatient, Field::Ward, Field::Bed}) {
        if (to.FieldText(field).isEmpty()) {
            to.SetFieldText(field, from.FieldText(field));
        }
    }
    if (blank && named && from.SexList() && to.SexList()) {
        to.SetSexIndex(from.SexIndex());
    }
}
