NAME          smalla
ROWS
 N  OBJ
 G  R0
 L  R1
COLUMNS
    MARKER    'MARKER'                 'INTORG'
    C0        OBJ       -6
    C0        R1        3
    C1        OBJ       -2
    C1        R0        -4
    C2        OBJ       2
    C2        R0        -2
    C2        R1        -1
    MARKER    'MARKER'                 'INTEND'
    C3        OBJ       4
    C3        R0        -3
    MARKER    'MARKER'                 'INTORG'
    C4        OBJ       -2
    C4        R0        5
    C5        OBJ       -7
    C5        R0        5
    MARKER    'MARKER'                 'INTEND'
RHS
    RHS       R0        -5
    RHS       R1        14
RANGES
    RNG       R0        2
BOUNDS
 PL BND       C0
 PL BND       C1
 LO BND       C2        -2
 UP BND       C2        1
 LO BND       C3        -1
 UP BND       C3        5
 UP BND       C4        6
 UP BND       C5        5
ENDATA
