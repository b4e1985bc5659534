; Velumo hatch patterns: masonry and construction materials.
*BRICK, Brick courses
0, 0, 0, 0, 6.35
90, 0, 0, 6.35, 6.35, 6.35, -6.35
*STONE, Squared stone
0, 0, 0, 0, 12.7
90, 0, 0, 12.7, 12.7, 12.7, -12.7
*CONCRETE, Concrete
50, 0, 0, 4.12, -5.9, 0.75, -8.25
355, 0, 0, -2.6, 15.6, 0.6, -7.2
*EARTH, Earth
0, 0, 0, 6.35, 6.35, 6.35, -6.35
0, 0, 2.38, 6.35, 6.35, 6.35, -6.35
90, 0.79, 3.17, 6.35, 6.35, 6.35, -6.35
*WOOD, Wood grain
0, 0, 0, 0, 1.5875, 9.525, -1.5875
*INSULATION, Insulation
0, 0, 0, 0, 9.525
0, 0, 3.175, 0, 9.525, 3.175, -3.175
