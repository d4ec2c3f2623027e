<?xml version="1.0" encoding="utf-8"?>
<!-- Renders a Vadora measurement summary as a page: station, instrument, processing, a table of
     the transects, the mean discharge with its uncertainty, the quality messages and comments.
     Values in the summary are SI; the unit variables below convert them to English units. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="utf-8" indent="yes" doctype-system="about:legacy-compat"/>

  <xsl:variable name="units">English</xsl:variable>
  <xsl:variable name="q_factor" select="35.3146667"/>
  <xsl:variable name="q_label">ft³/s</xsl:variable>
  <xsl:variable name="l_factor" select="3.2808399"/>
  <xsl:variable name="l_label">ft</xsl:variable>
  <xsl:variable name="a_label">ft²</xsl:variable>
  <xsl:variable name="v_label">ft/s</xsl:variable>

  <xsl:template name="q">
    <xsl:param name="v"/>
    <xsl:choose>
      <xsl:when test="string(number($v)) = 'NaN'">–</xsl:when>
      <xsl:otherwise><xsl:value-of select="format-number($v * $q_factor, '#,##0.000')"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
  <xsl:template name="len">
    <xsl:param name="v"/>
    <xsl:param name="pattern" select="'#,##0.00'"/>
    <xsl:param name="power" select="1"/>
    <xsl:choose>
      <xsl:when test="string(number($v)) = 'NaN'">–</xsl:when>
      <xsl:when test="$power = 2"><xsl:value-of select="format-number($v * $l_factor * $l_factor, $pattern)"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="format-number($v * $l_factor, $pattern)"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
  <xsl:template name="num">
    <xsl:param name="v"/>
    <xsl:param name="pattern" select="'0.0'"/>
    <xsl:choose>
      <xsl:when test="string(number($v)) = 'NaN'">–</xsl:when>
      <xsl:otherwise><xsl:value-of select="format-number($v, $pattern)"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="/Channel">
    <html lang="en">
      <head>
        <meta charset="utf-8"/>
        <title>
          <xsl:text>Discharge measurement </xsl:text>
          <xsl:value-of select="SiteInformation/StationName"/>
        </title>
        <style>
          body { font-family: sans-serif; margin: 1.5em 2em; color: #222; }
          h1 { font-size: 1.5em; margin-bottom: 0.2em; }
          h2 { font-size: 1.1em; border-bottom: 1px solid #999; margin-top: 1.6em; }
          table { border-collapse: collapse; margin-top: 0.5em; }
          th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; text-align: right; }
          th { background: #e8eef4; }
          td.text, th.text { text-align: left; }
          td.file { max-width: 18em; word-break: break-all; }
          tr.mean td { font-weight: bold; background: #f4f4f4; }
          .meta td { border: none; text-align: left; padding: 0.1em 1em 0.1em 0; }
          .messages li { margin: 0.15em 0; }
          .big { font-size: 1.3em; font-weight: bold; }
          .note { color: #666; font-size: 0.9em; }
        </style>
      </head>
      <body>
        <h1>
          <xsl:value-of select="SiteInformation/StationName"/>
          <xsl:if test="SiteInformation/SiteID != ''">
            <xsl:text> (</xsl:text><xsl:value-of select="SiteInformation/SiteID"/><xsl:text>)</xsl:text>
          </xsl:if>
        </h1>
        <p class="note">
          <xsl:value-of select="@VadoraFilename"/> · <xsl:value-of select="@VadoraVersion"/>
          · units: <xsl:value-of select="$units"/>
        </p>

        <p class="big">
          <xsl:text>Mean discharge: </xsl:text>
          <xsl:call-template name="q"><xsl:with-param name="v" select="ChannelSummary/Discharge/Total"/></xsl:call-template>
          <xsl:text> </xsl:text><xsl:value-of select="$q_label"/>
          <xsl:if test="ChannelSummary/Uncertainty/Total">
            <xsl:text> ± </xsl:text>
            <xsl:value-of select="ChannelSummary/Uncertainty/Total"/>
            <xsl:text> % (95 %)</xsl:text>
          </xsl:if>
        </p>
        <p>
          <xsl:text>Rating: </xsl:text><xsl:value-of select="ChannelSummary/Other/UserRating"/>
          <xsl:text> · Transects: </xsl:text><xsl:value-of select="ChannelSummary/Other/NumberofTransects"/>
          <xsl:text> · Duration: </xsl:text>
          <xsl:call-template name="num"><xsl:with-param name="v" select="ChannelSummary/Other/Duration"/></xsl:call-template>
          <xsl:text> s</xsl:text>
        </p>

        <h2>Transects</h2>
        <table>
          <tr>
            <th class="text">File</th><th class="text">Start (UTC)</th><th class="text">Bank</th>
            <th>Duration (s)</th>
            <th>Total (<xsl:value-of select="$q_label"/>)</th>
            <th>Top</th><th>Middle</th><th>Bottom</th><th>Left</th><th>Right</th>
            <th>Width (<xsl:value-of select="$l_label"/>)</th>
            <th>Area (<xsl:value-of select="$a_label"/>)</th>
          </tr>
          <xsl:for-each select="Transect">
            <tr>
              <td class="text file"><xsl:value-of select="Filename"/></td>
              <td class="text"><xsl:value-of select="StartDateTime"/></td>
              <td class="text"><xsl:value-of select="Edge/StartEdge"/></td>
              <td><xsl:call-template name="num"><xsl:with-param name="v" select="Other/Duration"/></xsl:call-template></td>
              <td><xsl:call-template name="q"><xsl:with-param name="v" select="Discharge/Total"/></xsl:call-template></td>
              <td><xsl:call-template name="q"><xsl:with-param name="v" select="Discharge/Top"/></xsl:call-template></td>
              <td><xsl:call-template name="q"><xsl:with-param name="v" select="Discharge/Middle"/></xsl:call-template></td>
              <td><xsl:call-template name="q"><xsl:with-param name="v" select="Discharge/Bottom"/></xsl:call-template></td>
              <td><xsl:call-template name="q"><xsl:with-param name="v" select="Discharge/Left"/></xsl:call-template></td>
              <td><xsl:call-template name="q"><xsl:with-param name="v" select="Discharge/Right"/></xsl:call-template></td>
              <td><xsl:call-template name="len"><xsl:with-param name="v" select="Other/Width"/></xsl:call-template></td>
              <td><xsl:call-template name="len"><xsl:with-param name="v" select="Other/Area"/><xsl:with-param name="power" select="2"/></xsl:call-template></td>
            </tr>
          </xsl:for-each>
          <tr class="mean">
            <td class="text" colspan="4">Mean</td>
            <td><xsl:call-template name="q"><xsl:with-param name="v" select="ChannelSummary/Discharge/Total"/></xsl:call-template></td>
            <td><xsl:call-template name="q"><xsl:with-param name="v" select="ChannelSummary/Discharge/Top"/></xsl:call-template></td>
            <td><xsl:call-template name="q"><xsl:with-param name="v" select="ChannelSummary/Discharge/Middle"/></xsl:call-template></td>
            <td><xsl:call-template name="q"><xsl:with-param name="v" select="ChannelSummary/Discharge/Bottom"/></xsl:call-template></td>
            <td><xsl:call-template name="q"><xsl:with-param name="v" select="ChannelSummary/Discharge/Left"/></xsl:call-template></td>
            <td><xsl:call-template name="q"><xsl:with-param name="v" select="ChannelSummary/Discharge/Right"/></xsl:call-template></td>
            <td><xsl:call-template name="len"><xsl:with-param name="v" select="ChannelSummary/Other/MeanWidth"/></xsl:call-template></td>
            <td><xsl:call-template name="len"><xsl:with-param name="v" select="ChannelSummary/Other/MeanArea"/><xsl:with-param name="power" select="2"/></xsl:call-template></td>
          </tr>
        </table>

        <xsl:if test="ChannelSummary/Uncertainty">
          <h2>Uncertainty (95 %, percent)</h2>
          <table>
            <tr><th class="text">Component</th><th>Automatic</th><th>Used</th></tr>
            <xsl:for-each select="ChannelSummary/Uncertainty">
              <tr><td class="text">Random</td><td><xsl:value-of select="AutoRandom"/></td><td><xsl:value-of select="Random"/></td></tr>
              <tr><td class="text">Invalid data</td><td><xsl:value-of select="AutoInvalidData"/></td><td><xsl:value-of select="InvalidData"/></td></tr>
              <tr><td class="text">Edges</td><td><xsl:value-of select="AutoEdge"/></td><td><xsl:value-of select="Edge"/></td></tr>
              <tr><td class="text">Extrapolation</td><td><xsl:value-of select="AutoExtrapolation"/></td><td><xsl:value-of select="Extrapolation"/></td></tr>
              <tr><td class="text">Moving bed</td><td><xsl:value-of select="AutoMovingBed"/></td><td><xsl:value-of select="MovingBed"/></td></tr>
              <tr><td class="text">Systematic</td><td><xsl:value-of select="AutoSystematic"/></td><td><xsl:value-of select="Systematic"/></td></tr>
              <tr class="mean"><td class="text">Total</td><td><xsl:value-of select="AutoTotal"/></td><td><xsl:value-of select="Total"/></td></tr>
            </xsl:for-each>
          </table>
        </xsl:if>

        <h2>Instrument and processing</h2>
        <table class="meta">
          <tr><td>Instrument</td><td>
            <xsl:value-of select="Instrument/Manufacturer"/><xsl:text> </xsl:text>
            <xsl:value-of select="Instrument/Model"/><xsl:text>, serial </xsl:text>
            <xsl:value-of select="Instrument/SerialNumber"/><xsl:text>, firmware </xsl:text>
            <xsl:value-of select="Instrument/FirmwareVersion"/><xsl:text>, </xsl:text>
            <xsl:value-of select="Instrument/Frequency"/><xsl:text> kHz</xsl:text>
          </td></tr>
          <tr><td>Processing</td><td><xsl:value-of select="Processing/Type"/></td></tr>
          <tr><td>Navigation reference</td><td><xsl:value-of select="Processing/Navigation/Reference"/></td></tr>
          <tr><td>Depth reference</td><td><xsl:value-of select="Processing/Depth/Reference"/>
            <xsl:text> (composite </xsl:text><xsl:value-of select="Processing/Depth/CompositeDepth"/><xsl:text>)</xsl:text></td></tr>
          <tr><td>Transducer depth</td><td>
            <xsl:call-template name="len"><xsl:with-param name="v" select="Processing/Depth/ADCPDepth"/><xsl:with-param name="pattern" select="'0.000'"/></xsl:call-template>
            <xsl:text> </xsl:text><xsl:value-of select="$l_label"/></td></tr>
          <tr><td>Extrapolation</td><td>
            <xsl:value-of select="Processing/Extrapolation/TopMethod"/><xsl:text> / </xsl:text>
            <xsl:value-of select="Processing/Extrapolation/BottomMethod"/><xsl:text>, exponent </xsl:text>
            <xsl:value-of select="Processing/Extrapolation/Exponent"/></td></tr>
          <tr><td>Edges</td><td>
            <xsl:text>left </xsl:text><xsl:value-of select="Processing/Edge/LeftType"/>
            <xsl:text>, right </xsl:text><xsl:value-of select="Processing/Edge/RightType"/></td></tr>
          <tr><td>Moving-bed test</td><td>
            <xsl:value-of select="QA/MovingBedTestType"/>
            <xsl:if test="QA/MovingBedTestResult"><xsl:text>: moving bed </xsl:text><xsl:value-of select="QA/MovingBedTestResult"/></xsl:if></td></tr>
          <tr><td>System test</td><td><xsl:value-of select="QA/DiagnosticTestResult"/></td></tr>
          <tr><td>Compass calibration</td><td><xsl:value-of select="QA/CompassCalibrationResult"/></td></tr>
        </table>

        <h2>Quality messages</h2>
        <xsl:choose>
          <xsl:when test="QA/Vadora_Message != ''">
            <p class="messages"><xsl:value-of select="QA/Vadora_Message"/></p>
          </xsl:when>
          <xsl:otherwise><p>No quality message.</p></xsl:otherwise>
        </xsl:choose>

        <xsl:if test="UserComment">
          <h2>Comments</h2>
          <p><xsl:value-of select="UserComment"/></p>
        </xsl:if>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
