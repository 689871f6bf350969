#pragma once
// Rules for turning a report form into the case record the database keeps.
// Pure functions; any thread.

#include <string>

// The age field as a number: decimal digits after optional white space,
// ending at the first other character; 0 without digits. Values beyond the
// column's range are held at its largest value.
int ParseAgeText(const std::string& text);

// The axial length column of an A-scan case for one eye, from the eye's
// A-scan mean axial length and its IOL axial length (0 for an empty block),
// each taken in whole thousandths (truncated). When both are present and
// differ, the measured A-scan mean wins: it is what the A-scan report shows
// as the eye's result. "%.2f"; "0.00" when both are 0.
std::string AScanAxialLengthText(float aScanMean, float iolAxialLength);

// "%.2f" of an IOL block's axial length.
std::string IolAxialLengthText(float iolAxialLength);
