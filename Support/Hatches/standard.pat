; Velumo hatch patterns: general line patterns.
; *NAME, description
; angle, x-origin, y-origin, delta-x, delta-y [, dash, ...]
*SOLID, Solid fill
*LINES45, Lines at 45 degrees
45, 0, 0, 0, 3.175
*LINES0, Horizontal lines
0, 0, 0, 0, 3.175
*CROSS, Square cross-hatch
0, 0, 0, 0, 3.175
90, 0, 0, 0, 3.175
*DIAGCROSS, Diagonal cross-hatch
45, 0, 0, 0, 3.175
135, 0, 0, 0, 3.175
*DOTS, Dots
0, 0, 0, 0.79375, 1.5875, 0, -1.5875
*DASH, Dashed lines
0, 0, 0, 3.175, 3.175, 3.175, -3.175
