#include <gtest/gtest.h>
#include <QDebug>

#include "cad/boarddesign.h"
#include "designfiles.h"

namespace {
TEST(Explore, Files)
{
    for (const char *name : {"solo-C.kicad_pcb", "ESP32-C3-DevKit-Lipo_Rev_C.kicad_pcb.gz", "castor-pollux-expander-v6.kicad_pcb.gz",
                             "castor-pollux-expander-v9.kicad_pcb.gz", "castor-pollux-interposer.kicad_pcb",
                             "castor-pollux-expander-faceplate-v8.kicad_pcb.gz", "DM0002-ipc2581-revC-kicad.xml.gz",
                             "testcase3-RevC-Assembly.xml.gz"}) {
        const QByteArray bytes = DesignFileBytes(name);
        const BoardDesignResult r = ReadBoardDesign(bytes);
        int counts[5] = {};
        for (const auto &p : r.design.drawing.Primitives())
            ++counts[int(p.kind)];
        qDebug() << name << bytes.size() << r.ok << r.error << BoardDesignName(r.design) << r.design.footprints
                 << "edge" << counts[0] << "line" << counts[1] << "pad" << counts[2] << "pin1" << counts[3] << "part" << counts[4]
                 << r.design.drawing.Extents() << r.design.warnings;
    }
}
}
