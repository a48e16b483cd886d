NAME          kind39413
ROWS
 N  OBJ
 L  R0
 G  R1
 E  R2
COLUMNS
    MARKER    'MARKER'                 'INTORG'
    C0        R0        -1.5
    C0        R1        2
    C0        R2        0.5
    MARKER    'MARKER'                 'INTEND'
    C1        OBJ       5
    C1        R0        1
    C1        R2        -1
    MARKER    'MARKER'                 'INTORG'
    C2        R0        1
    C2        R1        -1.5
    MARKER    'MARKER'                 'INTEND'
RHS
    RHS       R0        -1.5
    RHS       R1        8
    RHS       R2        0
RANGES
    RNG       R1        5.5
BOUNDS
 FR BND       C0
 LO BND       C1        -1
 UP BND       C1        2
 FR BND       C2
ENDATA
