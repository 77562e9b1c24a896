#!/usr/bin/env python3
"""Writes the footprint positions of a KiCad board as KiCad's -pos.csv does:
Ref,Val,Package,PosX,PosY,Rot,Side, millimetres, relative to the board's drill/place
origin (aux_axis_origin), Y growing upwards. Used once to make the placement file beside
a board of this folder; run as  make-placement.py BOARD.kicad_pcb[.gz] > BOARD-pos.csv"""
import gzip, re, sys

path = sys.argv[1]
text = (gzip.open if path.endswith('.gz') else open)(path, 'rt', encoding='utf-8').read()
aux = re.search(r'\(aux_axis_origin ([-\d.]+) ([-\d.]+)\)', text)
ox, oy = (float(aux.group(1)), float(aux.group(2))) if aux else (0.0, 0.0)
print('Ref,Val,Package,PosX,PosY,Rot,Side')
# Each footprint starts at the line's first level of indentation.
for block in re.split(r'\n  \((?:footprint|module) ', text)[1:]:
    name = re.match(r'"?([^"\s]+)"?', block).group(1).split(':')[-1]
    layer = re.search(r'\(layer "?([FB])\.Cu"?\)', block).group(1)
    at = re.search(r'\n\s*\(at ([-\d.]+) ([-\d.]+)(?: ([-\d.]+))?\)', block)
    ref = re.search(r'\(fp_text reference "?([^"\s)]*)"?|\(property "Reference" "([^"]*)"', block)
    val = re.search(r'\(fp_text value "?([^"\n)]*?)"? \(at|\(property "Value" "([^"]*)"', block)
    ref = ref.group(1) or ref.group(2)
    val = val.group(1) or val.group(2) if val else ''
    if not ref or ref == 'REF**' or ref == 'REF*':
        continue
    x = float(at.group(1)) - ox
    y = -(float(at.group(2)) - oy)
    rot = float(at.group(3) or 0) % 360
    print('"%s","%s","%s",%.6f,%.6f,%.6f,%s' % (ref, val, name, x, y, rot, 'top' if layer == 'F' else 'bottom'))
