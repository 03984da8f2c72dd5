// The check of one species row as its dialog shows it: the stock the tables
// give for the row's density, share and height, carried to the
// sub-compartment's areas; the site class of its age and height; the heights
// its diameter admits; and which of the row's own values disagree.
#pragma once

#include <cstdint>
#include <string>

// The values the check reads, as typed into the dialog.
struct tdvcheckinput {
    int32_t dv = 0, pr = 0, et = 0, u = 0, p = 0, w = 0, b = 0, d = 0;
    double h = 0;
    int32_t hoard = 0, hoardh = 0, hoardk = 0, hoardm = 0;
    double xa = 0, larea = 0; // the sub-compartment's area and its forested area, ha
};

enum class tdvmark { none, fuchsia, red };

struct tdvcheckresult {
    int32_t group = 0;     // species group of DV; 0 for an unknown species
    std::string groupname; // Windows-1251
    // Stock, when the method is 0 or 1 and density, diameter and share are
    // given: per hectare of this species, on the whole area and on the
    // forested area, each without and with branches.
    bool stockcomputed = false;
    int32_t stocktable = 0;
    float branch = 0; // percent
    double perhectare = 0, whole = 0, wholebranches = 0, forested = 0, forestedbranches = 0;
    int32_t yieldtable = 0;
    int32_t siteclass = 0; // 1-5, 0 when none
    bool agebeyond = false;
    // The admissible heights, when the height lies outside them.
    bool heightoutside = false;
    int32_t heightlow = 0, heighthigh = 0;
    // The four result texts (Windows-1251): stock summary, site class, stock
    // formula and height range.
    std::string stocklabel, sitelabel, formulalabel, heightlabel;
    // The fields marked as disagreeing.
    tdvmark h = tdvmark::none, w = tdvmark::none, b = tdvmark::none, u = tdvmark::none;
    tdvmark hoard = tdvmark::none, hoardh = tdvmark::none, hoardk = tdvmark::none;
};

// Half to even.
double dvround(double value);
tdvcheckresult dvcheck(const tdvcheckinput &in);
