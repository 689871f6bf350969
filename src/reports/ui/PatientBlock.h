#pragma once
// The patient block of a report form: name, sex, age, ID, in-patient
// number, ward and bed. The forms of the report kinds each hold their own;
// while they show the same unsaved case, what the user typed on one goes
// along to the kind the user (or the scanner's data) switches to.

class CReportForm;

// Fills the empty fields of `to`'s patient block from `from`. What `to`
// holds already (typed there, or taken from the scanner's data for it) is
// never overwritten; the sex goes along only to a form without name and ID.
void CarryPatientBlock(const CReportForm& from, CReportForm& to);
