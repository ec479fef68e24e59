#!/bin/sh
# Regenerates the call buttons' pictures: three 128 x 32 strips of four
# 32 x 32 pictures each (0 dial, 1 answer, 2 drop, 3 dial from the clipboard),
# 24-bit BMP with magenta (255,0,255) as the transparent colour.
#   callbuttons.bmp           normal
#   callbuttons_hot.bmp       under the mouse or pressed: brighter
#   callbuttons_disabled.bmp  disabled: grey and faded
# Needs ImageMagick's convert. Run from anywhere; writes beside this script.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A handset: a bar with an ear and a mouth piece, centred on 0,0.
HANDSET='roundrectangle -12,-3 12,3 3,3 roundrectangle -14,-3 -7,8 2,2 roundrectangle 7,-3 14,8 2,2'
SMALL_HANDSET='roundrectangle -7,-2 7,2 2,2 roundrectangle -8,-2 -4,5 1,1 roundrectangle 4,-2 8,5 1,1'

# 0: green handset (dial)
convert -size 32x32 xc:none +antialias -fill '#2EA043' -stroke '#145A22' \
  -draw "translate 16,15 rotate -30 $HANDSET" "$tmp/0.png"
# 1: green handset with an upward arrow (answer)
convert -size 32x32 xc:none +antialias -fill '#2EA043' -stroke '#145A22' \
  -draw "translate 16,21 $HANDSET" \
  -fill '#1F6FEB' -stroke '#0B3D91' -draw 'polygon 16,1 23,9 19,9 19,15 13,15 13,9 9,9' "$tmp/1.png"
# 2: red handset with a hang-up sign (a bar below it)
convert -size 32x32 xc:none +antialias -fill '#D73A49' -stroke '#7A1620' \
  -draw "translate 16,13 rotate 180 $HANDSET" \
  -draw 'roundrectangle 6,24 26,29 2,2' "$tmp/2.png"
# 3: clipboard with a small handset
convert -size 32x32 xc:none +antialias -fill '#A0703C' -stroke '#5C3A14' -draw 'roundrectangle 5,3 27,30 2,2' \
  -fill '#FFFFFF' -stroke '#808080' -draw 'rectangle 8,7 24,27' \
  -fill '#9AA0A6' -stroke '#3C4043' -draw 'roundrectangle 11,1 21,6 1,1' \
  -fill '#2EA043' -stroke '#145A22' -draw "translate 16,19 rotate -30 $SMALL_HANDSET" "$tmp/3.png"

convert "$tmp/0.png" "$tmp/1.png" "$tmp/2.png" "$tmp/3.png" +append "$tmp/strip.png"

flatten() {
  convert "$1" -background '#FF00FF' -alpha remove -alpha off -type TrueColor "BMP3:$2"
}
flatten "$tmp/strip.png" callbuttons.bmp
convert "$tmp/strip.png" -modulate 125,130 "$tmp/hot.png"
flatten "$tmp/hot.png" callbuttons_hot.bmp
convert "$tmp/strip.png" -modulate 100,0 -channel RGB +level 45%,85% +channel "PNG32:$tmp/disabled.png"
flatten "$tmp/disabled.png" callbuttons_disabled.bmp
