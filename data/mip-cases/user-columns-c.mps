NAME          s1090
ROWS
 N  OBJ
 G  R0
 E  R1
 E  R2
 G  R3
COLUMNS
    C0        OBJ       1
    C0        R3        1
    MARKER    'MARKER'                 'INTORG'
    C1        OBJ       -10
    C1        R3        1
    MARKER    'MARKER'                 'INTEND'
    C2        OBJ       9
    C2        R1        -4
    C2        R2        3
    C2        R3        1
    C3        OBJ       6
    C3        R1        2
    C3        R2        -2
    C3        R3        1
    MARKER    'MARKER'                 'INTORG'
    C4        OBJ       -6
    C4        R0        -4
    C4        R2        3
    C4        R3        1
    C5        OBJ       4
    C5        R2        0.5
    C5        R3        1
    C6        OBJ       -7
    C6        R1        2
    C6        R2        0.5
    C6        R3        1
    C7        R1        5
    C7        R2        3
    C7        R3        1
    C8        OBJ       -3
    C8        R1        5
    C8        R2        1
    C8        R3        1
    C9        OBJ       -4
    C9        R0        1
    C9        R2        -1
    C9        R3        1
    C10       R1        -3
    C10       R3        1
    C11       OBJ       -8
    C11       R0        -4
    C11       R2        -3
    C11       R3        1
    C12       OBJ       5
    C12       R2        -4
    C12       R3        1
    C13       OBJ       -2
    C13       R0        2
    C13       R2        2
    C13       R3        1
    MARKER    'MARKER'                 'INTEND'
RHS
    RHS       R0        9
    RHS       R1        3
    RHS       R2        10
    RHS       R3        -60
RANGES
    RNG       R0        3
    RNG       R3        120
BOUNDS
 LO BND       C0        -3
 UP BND       C0        -2
 LO BND       C1        -3
 UP BND       C1        -1
 LO BND       C2        -3
 UP BND       C2        3
 LO BND       C3        -3
 PL BND       C4
 LO BND       C5        -3
 UP BND       C5        3
 LO BND       C6        -1
 UP BND       C6        -1
 LO BND       C7        -2
 UP BND       C7        3
 LO BND       C8        -2
 UP BND       C8        -2
 PL BND       C9
 PL BND       C10
 LO BND       C11       -2
 UP BND       C11       -1
 LO BND       C12       -2
 UP BND       C12       -2
 LO BND       C13       -3
 PL BND       C13
ENDATA
