! kestrelshake control file. The line below is the version of this layout: keep it as it is.
! Lines that begin with "!" or "|" (after blanks or tabs) are comments; the first
! line of every comment block is always skipped, whatever it holds.
09/09/10
! Heading text for the output file: written after a "!" at the top of the table.
! A line that begins with [BLANK] (any case) writes no heading at all.
Example scenarios: PGA, PGV and PSA for strike-slip, reverse and normal faults
! Directory of the four model coefficient files AS08_COEFS.TXT, BA08_COEFS.TXT,
! CB08_COEFS.TXT and CY08_COEFS.TXT. The name is joined straight onto the file
! names, so end it with "/". Relative to the directory the program runs in.
../data/coefficients/
! Directory of the six Rjb-to-Rrup conversion files (rjb2rrup_*.txt), ending in "/".
../data/rjb2rrup/
! Output file name (created, or replaced when it exists).
kestrelshake.out
! Units of PSA and PGA: a line beginning with Y writes them in cm/s/s, anything
! else (N, or an empty line) in g. PGV is always in cm/s.
N
! Scenario records, one per line, up to a line beginning with STOP (or the end of
! the file). Fifteen values per line, separated by blanks or commas:
!  T        period, s (0 = PGA, -1 = PGV, else 0.01 to 10)
!  M        moment magnitude
!  Fhw_in   hanging-wall flag: 1 hanging wall, 0 footwall, negative = unspecified
!  Az_in    source-to-site azimuth from strike, degrees (-180..180; |Az_in| > 180 = unspecified)
!  Rjb      closest horizontal distance to the surface projection of the rupture, km
!  Rrup_in  rupture distance, km (negative = derived from the geometry)
!  Zhyp_in  hypocentral depth, km           (negative = from magnitude and mechanism)
!  rake     degrees (|rake| > 180 = unspecified mechanism)
!  Dip_in   degrees (negative = from mechanism; 0 and above 90 are refused)
!  W_in     down-dip rupture width, km      (negative = from magnitude and mechanism)
!  Ztor_in  depth to top of rupture, km     (negative = from Zhyp, W and dip)
!  Vs30     m/s (must be positive)
!  Zsed1p0_in depth to Vs = 1.0 km/s, m     (negative = from Vs30)
!  Zsed2p5_in depth to Vs = 2.5 km/s, m     (negative = from Zsed1p0_in, else 2.5 km)
!  AS       aftershock flag, 0 or 1
! The records below: PGA and PGV on a strike-slip fault; a reverse fault seen from
! the hanging wall and the footwall at 0.2 s and between two tabulated periods
! (0.35 s); a site above a dipping rupture of given geometry and rupture distance;
! 0.04 s (tabulated for two models, interpolated for the others); a normal fault at
! long periods with given basin depths; given depths, width and dip; an unspecified
! mechanism; an aftershock; 10 s at 100 km.
!   T     M   Fhw_in Az_in  Rjb  Rrup_in Zhyp_in rake Dip_in W_in Ztor_in Vs30 Zsed1p0_in Zsed2p5_in AS
  0.0    7.0   -1     50    10.0  -1      -1      0    -1     -1   -1     760   -1    -1     0
 -1.0    7.0   -1     50    10.0  -1      -1      0    -1     -1   -1     760   -1    -1     0
  0.2    6.5    1     90     5.0  -1      -1     90    -1     -1   -1     400   -1    -1     0
  0.2    6.5    0    -90     5.0  -1      -1     90    -1     -1   -1     400   -1    -1     0
  0.35   6.5    1     45     5.0  -1      -1     90    -1     -1   -1     400   -1    -1     0
  1.0    6.0    1    999     0.0   4.5     8.0   90    45     12.0  2.0   270   -1    -1     0
  0.04   5.5   -1    -30    20.0  -1      -1      0    -1     -1   -1     560   -1    -1     0
  2.5    7.5   -1     30    30.0  -1      -1    -90    -1     -1   -1     300   600   3000   0
  3.0    7.2    1    120    15.0  -1      10.0  -90    50     20.0 -1     250   -1    -1     0
  0.01   6.8    1     60     2.0  -1       9.0  180    80     15.0  1.0  1100   50    -1     0
  0.5    6.2   -1   -120    40.0  -1      -1    999    -1     -1   -1     620   -1    -1     0
  0.0    5.8    0    -60    12.0  -1      -1     30    -1     -1   -1     350   -1    -1     1
  10.0   7.5    1     90   100.0  -1      -1     90    -1     -1   -1     760   -1    -1     0
STOP
