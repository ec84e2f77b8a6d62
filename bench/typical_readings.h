#pragma once

// Typical readings for the benchmarks of the journal and the publisher: a main value in DCV
// and a sub value in Hz, with texts as the instrument sends them and the numbers they read as.

#include "state/record_store.h"

#include <cstdio>
#include <string>
#include <vector>

struct TypicalReading {
    std::string time, main, sub;
    double main_value, sub_value;

    // Borrows the texts: valid while this reading is.
    RecordView view() const {
        RecordView r;
        const QByteArrayView v[7] = {
            QByteArrayView(time), QByteArrayView(main), "DCV", QByteArrayView(sub), "Hz", "", ""};
        r.set_texts(v);
        r.main_value = main_value;
        r.sub_value = sub_value;
        return r;
    }
};

inline std::vector<TypicalReading> typical_readings(int n) {
    std::vector<TypicalReading> r;
    for (int i = 0; i < n; ++i) {
        char time[32], main[32], sub[32];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d.%d", i / 3600 % 24, i / 60 % 60, i % 60,
                      i % 10);
        const double m = 1.23456 + (i % 1000) * 1e-4, s = 50.012 + (i % 7) * 1e-3;
        std::snprintf(main, sizeof main, "%.5f", m);
        std::snprintf(sub, sizeof sub, "%.3f", s);
        r.push_back({time, main, sub, m, s});
    }
    return r;
}
