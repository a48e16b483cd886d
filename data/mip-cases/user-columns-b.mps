NAME          s814
ROWS
 N  OBJ
 E  R0
 L  R1
 G  R2
COLUMNS
    MARKER    'MARKER'                 'INTORG'
    C0        OBJ       -9
    C0        R0        2
    C0        R2        1
    C1        OBJ       -1
    C1        R1        -1
    C1        R2        1
    C2        OBJ       -4
    C2        R1        0.5
    C2        R2        1
    C3        OBJ       -6
    C3        R0        3
    C3        R2        1
    C4        OBJ       -7
    C4        R1        0.5
    C4        R2        1
    MARKER    'MARKER'                 'INTEND'
RHS
    RHS       R0        14
    RHS       R1        15
    RHS       R2        -60
RANGES
    RNG       R2        120
BOUNDS
 LO BND       C0        -2
 PL BND       C0
 UP BND       C1        5
 LO BND       C2        -2
 UP BND       C2        3
 LO BND       C3        -3
 PL BND       C3
 LO BND       C4        -3
 PL BND       C4
ENDATA
