NAME          kind48483
ROWS
 N  OBJ
 G  R0
 E  R1
 G  R2
 E  R3
 G  R4
 E  R5
COLUMNS
    C0        R0        1
    C0        R1        1
    C0        R2        1
    C0        R3        1.5
    C0        R5        -2
    MARKER    'MARKER'                 'INTORG'
    C1        R3        -3
    C1        R4        2
    C2        R1        -1
    C2        R2        -1
    C2        R3        -1
    C2        R4        -1
    C3        R1        3
    C3        R2        0.5
    C3        R5        -0.5
    MARKER    'MARKER'                 'INTEND'
    C4        OBJ       -3
    C4        R5        1
    MARKER    'MARKER'                 'INTORG'
    C5        R1        -1
    C5        R2        -1
    C5        R5        -1.5
    C6        R0        1
    C6        R1        1
    C6        R2        -0.5
    C6        R5        -1.5
    C7        OBJ       -3.5
    C7        R0        2
    C7        R5        -0.5
    C8        OBJ       -3
    C8        R0        2
    C8        R1        -2
    C8        R5        1
    C9        R0        1
    C9        R2        -2
    C9        R4        -1
    C10       OBJ       -0.5
    C10       R0        0.5
    C10       R1        1
    C10       R4        3
    MARKER    'MARKER'                 'INTEND'
RHS
    RHS       R0        2.5
    RHS       R1        6.5
    RHS       R2        1
    RHS       R3        6.75
    RHS       R4        -19.5
    RHS       R5        -1
RANGES
    RNG       R0        1.5
    RNG       R2        3
    RNG       R4        5
BOUNDS
 FX BND       C0        2.5
 FX BND       C1        -1
 MI BND       C2
 UP BND       C2        2
 LO BND       C3        -1
 FR BND       C4
 LO BND       C5        -3
 UP BND       C5        1
 LO BND       C6        -2
 UP BND       C6        -1
 LO BND       C7        -2
 UP BND       C7        2
 MI BND       C8
 UP BND       C8        2
 FX BND       C9        3
 MI BND       C10
 UP BND       C10       -1
ENDATA
