#!/bin/bash
# Draws the flag pictures (120x90, 8-bit RGB PNG) into this script's folder.
# Needs GraphicsMagick (gm) and awk.
set -euo pipefail
cd "$(dirname "$0")"

W=120
H=90

# Write an opaque 8-bit RGB PNG without timestamps, so reruns give the same bytes.
save() {
    local out=$1
    shift
    gm convert -size ${W}x${H} "$@" -strip -type TrueColor -depth 8 "PNG24:$out"
}

# --- Poland: white over red
save pl.png xc:'#FFFFFF' -fill '#DC143C' -draw "rectangle 0,45 119,89"

# --- Germany: black, red, gold
save de.png xc:'#000000' \
    -fill '#DD0000' -draw "rectangle 0,30 119,59" \
    -fill '#FFCE00' -draw "rectangle 0,60 119,89"

# --- Spain: red, double-height yellow, red, with a plain emblem toward the hoist
save es.png xc:'#AA151B' \
    -fill '#F1BF00' -draw "rectangle 0,22 119,67" \
    -fill '#E8E8E8' -draw "polygon 30,36 46,36 46,51 38,57 30,51" \
    -fill '#AA151B' -draw "rectangle 30,36 38,45" -draw "polygon 38,45 46,45 46,51 38,57" \
    -fill none -stroke '#6A4A00' -strokewidth 1 \
        -draw "polygon 30,36 46,36 46,51 38,57 30,51" \
    -fill '#C8A000' -draw "polygon 30,34 30,30 34,32 38,28 42,32 46,30 46,34" \
    -fill '#E6E6E6' -draw "rectangle 24,38 27,56" -draw "rectangle 49,38 52,56"

# --- United Kingdom: Union Jack.
# Geometry is computed per pixel size: u is one "unit" of the usual 30-unit-high layout.
mapfile -t gb_draw < <(awk -v W=$W -v H=$H 'function pt(x, y) { return sprintf("%.2f,%.2f", x, y) }
BEGIN {
    u = H / 30
    L = sqrt(W * W + H * H)
    cx = W / 2; cy = H / 2
    # A diagonal band of half-width hw through the whole picture (extended past the corners).
    e = 0.2
    # Diagonal 1: top-left to bottom-right; n1 points below it (toward the hoist edge).
    n1x = -H / L; n1y = W / L
    # Diagonal 2: bottom-left to top-right; n2 points below it (toward the fly edge).
    n2x = H / L; n2y = W / L
    hw = 3 * u
    ax = -e * W; ay = -e * H; bx = (1 + e) * W; by = (1 + e) * H
    printf "-fill\n#FFFFFF\n-draw\npolygon %s %s %s %s\n", \
        pt(ax + hw * n1x, ay + hw * n1y), pt(bx + hw * n1x, by + hw * n1y), \
        pt(bx - hw * n1x, by - hw * n1y), pt(ax - hw * n1x, ay - hw * n1y)
    ax = -e * W; ay = (1 + e) * H; bx = (1 + e) * W; by = -e * H
    printf "-draw\npolygon %s %s %s %s\n", \
        pt(ax + hw * n2x, ay + hw * n2y), pt(bx + hw * n2x, by + hw * n2y), \
        pt(bx - hw * n2x, by - hw * n2y), pt(ax - hw * n2x, ay - hw * n2y)
    # Red saltire, counterchanged: each arm runs from the centre to its corner, offset
    # to one side of the white band so the arms turn like a pinwheel.
    rw = 2 * u
    printf "-fill\n#C8102E\n"
    # arm corner (kx,ky), side normal (sx,sy)
    n = split("0 0 " n1x " " n1y " " \
              W " " H " " (-n1x) " " (-n1y) " " \
              W " 0 " (-n2x) " " (-n2y) " " \
              "0 " H " " n2x " " n2y, a, " ")
    for (i = 1; i <= n; i += 4) {
        kx = a[i]; ky = a[i + 1]; sx = a[i + 2]; sy = a[i + 3]
        # push the corner end outside the picture so the arm reaches the very corner
        kx = cx + (kx - cx) * (1 + 2 * e); ky = cy + (ky - cy) * (1 + 2 * e)
        printf "-draw\npolygon %s %s %s %s\n", pt(cx, cy), pt(kx, ky), \
            pt(kx + rw * sx, ky + rw * sy), pt(cx + rw * sx, cy + rw * sy)
    }
    # White cross, then red cross on it.
    printf "-fill\n#FFFFFF\n-draw\nrectangle %s %s\n-draw\nrectangle %s %s\n", \
        pt(0, cy - 5 * u), pt(W, cy + 5 * u), pt(cx - 5 * u, 0), pt(cx + 5 * u, H)
    printf "-fill\n#C8102E\n-draw\nrectangle %s %s\n-draw\nrectangle %s %s\n", \
        pt(0, cy - 3 * u), pt(W, cy + 3 * u), pt(cx - 3 * u, 0), pt(cx + 3 * u, H)
}')
save gb.png xc:'#012169' "${gb_draw[@]}"

# --- China: red field, big yellow star in the upper hoist, four small stars in an arc.
# Positions follow the usual 30x20 grid, stretched to the picture size.
mapfile -t cn_draw < <(awk -v W=$W -v H=$H '
function star(x, y, R, a0,    i, a, r, s) {
    s = ""
    for (i = 0; i < 10; i++) {
        a = a0 + i * 3.14159265358979 / 5
        r = (i % 2 == 0) ? R : R * 0.381966   # inner radius of a regular five-pointed star
        s = s sprintf(" %.2f,%.2f", x + r * cos(a), y + r * sin(a))
    }
    return "-draw\npolygon" s "\n"
}
BEGIN {
    gx = W / 30; gy = H / 20
    g = (gx + gy) / 2
    pi = 3.14159265358979
    bx = 5 * gx; by = 5 * gy
    printf "-fill\n#FFDE00\n"
    printf "%s", star(bx, by, 3 * g, -pi / 2)
    split("10 2 12 4 12 7 10 9", p, " ")
    for (i = 1; i <= 8; i += 2) {
        sx = p[i] * gx; sy = p[i + 1] * gy
        # one tip of each small star points at the centre of the big star
        printf "%s", star(sx, sy, 1.1 * g, atan2(by - sy, bx - sx))
    }
}')
save cn.png xc:'#EE1C25' "${cn_draw[@]}"
