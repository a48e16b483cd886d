NAME          kind21248
ROWS
 N  OBJ
 G  R0
 E  R1
 G  R2
COLUMNS
    MARKER    'MARKER'                 'INTORG'
    C0        R0        -3
    C0        R2        1
    MARKER    'MARKER'                 'INTEND'
    C1        R0        3
    C1        R1        -1
    C1        R2        1
    C2        R0        1
    C2        R1        -1
    C2        R2        -1
RHS
    RHS       R0        -5.5
    RHS       R1        2
    RHS       R2        -2.5
BOUNDS
 FR BND       C0
 LO BND       C1        -1
 UP BND       C1        1
 LO BND       C2        -1
 UP BND       C2        0
ENDATA
