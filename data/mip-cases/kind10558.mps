NAME          kind10558
ROWS
 N  OBJ
 G  R0
 L  R1
 E  R2
 G  R3
COLUMNS
    MARKER    'MARKER'                 'INTORG'
    C0        R1        3
    C0        R2        1
    C1        OBJ       2
    C1        R0        1
    C1        R3        1
    C2        R0        -3
    C2        R1        -0.5
    C3        R0        -1
    C3        R1        1
    C3        R2        1
    MARKER    'MARKER'                 'INTEND'
RHS
    RHS       R0        12
    RHS       R1        -12
    RHS       R2        -6
    RHS       R3        3
RANGES
    RNG       R3        1.5
BOUNDS
 LO BND       C0        -4
 UP BND       C0        1
 FR BND       C2
 FX BND       C3        -2
ENDATA
