<?xml version="1.0" encoding="iso-8859-1"?>
<!-- The page of the whole history: its summary, wind directions and
     sensors. The years have pages of their own (YEAR/YEAR.xml). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="iso-8859-1" indent="yes"/>
  <!-- The unit texts the file gives with its summary values. -->
  <xsl:variable name="tunit">
    <xsl:choose>
      <xsl:when test="/statistics/tx/@max"><xsl:value-of select="substring-after(/statistics/tx/@max, ' ')"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="substring-after(/statistics/tx/@value, ' ')"/></xsl:otherwise>
    </xsl:choose>
  </xsl:variable>
  <xsl:variable name="runit" select="substring-after(/statistics/total-rainfall/@value, ' ')"/>
  <!-- The solar radiation of the period, when it has one. Sunshine, sunny
       days and solar energy are worked out from it, so without it the file's
       zeros say nothing about the sun. -->
  <xsl:variable name="solar" select="/statistics/solar_radiation[@max != 'NA' or @mean != 'NA']"/>

  <xsl:template name="style">
    <style type="text/css">
      body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 14px; color: #24323f; background: #f4f6f9; margin: 0; padding: 16px 24px; }
      h1 { font-size: 22px; margin: 0 0 4px 0; }
      h2 { font-size: 16px; margin: 20px 0 6px 0; color: #33414f; }
      nav { margin: 0 0 12px 0; font-size: 13px; }
      nav a { margin-right: 14px; }
      a { color: #2b5f9e; text-decoration: none; }
      a:hover { text-decoration: underline; }
      table { border-collapse: collapse; background: #ffffff; border: 1px solid #c3ccd6; }
      th, td { padding: 3px 10px; border-bottom: 1px solid #e3e8ee; text-align: right; white-space: nowrap; }
      th { background: #e8edf3; font-weight: bold; }
      td.name, th.name { text-align: left; }
      td.missing { color: #8a949e; }
      p.note { font-size: 12px; color: #5d6b78; margin: 4px 0 0 0; max-width: 900px; }
      .map td { text-align: center; padding: 4px 8px; }
      .map td.absent { color: #a0a9b3; }
      .graph { margin-top: 16px; }
      .graph img { border: 1px solid #c3ccd6; max-width: 100%; }
    </style>
  </xsl:template>

  <!-- A value as the file gives it, or a dash when it has none ("NA", with or
       without its unit text). -->
  <xsl:template name="value">
    <xsl:param name="value"/>
    <xsl:choose>
      <xsl:when test="string($value) = 'NA' or starts-with($value, 'NA ')">&#8211;</xsl:when>
      <xsl:otherwise><xsl:value-of select="$value"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The time of a value, left empty when the value is missing: the file
       then carries the text of time 0, which is no time of anything. -->
  <xsl:template name="time">
    <xsl:param name="value"/>
    <xsl:param name="when"/>
    <xsl:if test="not(string($value) = 'NA' or starts-with($value, 'NA '))"><xsl:value-of select="$when"/></xsl:if>
  </xsl:template>

  <!-- A row of the summary table; the value keeps its unit text, or gets
       `unit` after it. A row whose quantity was not measured in the period
       says so instead of showing the file's zero. -->
  <xsl:template name="row">
    <xsl:param name="label"/>
    <xsl:param name="value"/>
    <xsl:param name="unit" select="''"/>
    <xsl:param name="when" select="''"/>
    <xsl:param name="measured" select="true()"/>
    <xsl:if test="string($value) != ''">
      <tr>
        <td class="name"><xsl:value-of select="$label"/></td>
        <xsl:choose>
          <xsl:when test="not($measured)"><td class="missing">not measured</td><td class="name"></td></xsl:when>
          <xsl:otherwise>
            <td><xsl:call-template name="value"><xsl:with-param name="value" select="concat($value, $unit)"/></xsl:call-template></td>
            <td class="name"><xsl:call-template name="time"><xsl:with-param name="value" select="$value"/><xsl:with-param name="when" select="$when"/></xsl:call-template></td>
          </xsl:otherwise>
        </xsl:choose>
      </tr>
    </xsl:if>
  </xsl:template>

  <xsl:template name="summary">
    <h2>Summary</h2>
    <table>
      <xsl:call-template name="row"><xsl:with-param name="label">Total rainfall</xsl:with-param><xsl:with-param name="value" select="total-rainfall/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Highest daily rainfall</xsl:with-param><xsl:with-param name="value" select="max-rainfall/@day"/><xsl:with-param name="when" select="max-rainfall/@day-date-text"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days of rain</xsl:with-param><xsl:with-param name="value" select="nb-days-of-rainfall/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Lowest temperature (TN)</xsl:with-param><xsl:with-param name="value" select="tn/@min | tn/@value"/><xsl:with-param name="when" select="tn/@min-date-text"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Mean of the daily minima</xsl:with-param><xsl:with-param name="value" select="t-min-mean/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Highest temperature (TX)</xsl:with-param><xsl:with-param name="value" select="tx/@max | tx/@value"/><xsl:with-param name="when" select="tx/@max-date-text"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Mean of the daily maxima</xsl:with-param><xsl:with-param name="value" select="t-max-mean/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days of frost (below 0)</xsl:with-param><xsl:with-param name="value" select="nb-days-of-freeze/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days below -5</xsl:with-param><xsl:with-param name="value" select="nb-days-of-5-freeze/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days below -10</xsl:with-param><xsl:with-param name="value" select="nb-days-of-10-freeze/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days above 25</xsl:with-param><xsl:with-param name="value" select="nb-days-of-25-heat/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days above 30</xsl:with-param><xsl:with-param name="value" select="nb-days-of-heat/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days above 35</xsl:with-param><xsl:with-param name="value" select="nb-days-of-35-heat/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days of heat index 30 to 35</xsl:with-param><xsl:with-param name="value" select="nb-days-of-30-heat-index/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days of heat index 35 and more</xsl:with-param><xsl:with-param name="value" select="nb-days-of-35-heat-index/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Tropical nights</xsl:with-param><xsl:with-param name="value" select="nb-tropical-nights/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Sunny days</xsl:with-param><xsl:with-param name="value" select="nb-days-of-sunshine/@value"/><xsl:with-param name="measured" select="boolean($solar)"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Windy days</xsl:with-param><xsl:with-param name="value" select="nb-days-of-wind/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Hours of sunshine</xsl:with-param><xsl:with-param name="value" select="nb-hours-of-sunshine/@value"/><xsl:with-param name="unit" select="' h'"/><xsl:with-param name="measured" select="boolean($solar)"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Solar energy</xsl:with-param><xsl:with-param name="value" select="total-solar-energy/@value"/><xsl:with-param name="unit" select="' kWh/m²'"/><xsl:with-param name="measured" select="boolean($solar)"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Heating degree days</xsl:with-param><xsl:with-param name="value" select="heat-degree-days/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Cooling degree days</xsl:with-param><xsl:with-param name="value" select="cool-degree-days/@value"/></xsl:call-template>
    </table>
  </xsl:template>

  <!-- The shares of the sixteen directions; a period without any direction
       has 0.0 in every one, which is no share of anything. -->
  <xsl:template name="wind">
    <xsl:for-each select="wind-direction-distribution">
      <h2>Wind directions (% of the time)</h2>
      <xsl:choose>
        <xsl:when test="@*[number(.) != 0]">
          <table>
            <tr><xsl:for-each select="@*"><th><xsl:value-of select="translate(name(), 'nesw', 'NESW')"/></th></xsl:for-each></tr>
            <tr><xsl:for-each select="@*"><td><xsl:value-of select="."/></td></xsl:for-each></tr>
          </table>
        </xsl:when>
        <xsl:otherwise><p class="note">No wind direction was recorded in this period.</p></xsl:otherwise>
      </xsl:choose>
    </xsl:for-each>
  </xsl:template>

  <!-- The unit of a probe, from the units the summary shows. -->
  <xsl:template name="probe-unit">
    <xsl:variable name="n" select="name()"/>
    <xsl:choose>
      <xsl:when test="contains($n, 'temperature') or $n = 'dew_point' or $n = 'wind_chill' or $n = 'heat_index'"><xsl:value-of select="$tunit"/></xsl:when>
      <xsl:when test="contains($n, 'rainfall')"><xsl:value-of select="$runit"/></xsl:when>
      <xsl:when test="contains($n, 'humidity')">%</xsl:when>
      <xsl:when test="$n = 'solar_radiation'">W/m²</xsl:when>
      <xsl:when test="$n = 'wind_direction'"></xsl:when>
    </xsl:choose>
  </xsl:template>

  <!-- A value cell and, when `time` is set, the cell of its time. -->
  <xsl:template name="cell">
    <xsl:param name="value"/>
    <xsl:param name="time" select="/.."/>
    <xsl:param name="timed" select="false()"/>
    <td><xsl:call-template name="value"><xsl:with-param name="value" select="$value"/></xsl:call-template></td>
    <xsl:if test="$timed"><td class="name"><xsl:call-template name="time"><xsl:with-param name="value" select="$value"/><xsl:with-param name="when" select="$time"/></xsl:call-template></td></xsl:if>
  </xsl:template>

  <!-- Every sensor with a value in the period. The file lists the sensors the
       station may have; one without any value (all "NA") is left out of the
       table and named in a line under it. -->
  <xsl:template name="probes">
    <xsl:param name="aggregated" select="true()"/>
    <xsl:variable name="sensors" select="*[(@mean or @max) and not(self::tx)]"/>
    <xsl:variable name="measured" select="$sensors[@max != 'NA' or @min != 'NA' or @mean != 'NA']"/>
    <xsl:variable name="absent" select="$sensors[not(@max != 'NA' or @min != 'NA' or @mean != 'NA')]"/>
    <h2>Measurements</h2>
    <xsl:if test="$measured">
      <table>
        <tr>
          <th class="name">Sensor</th><th>Unit</th><th>Mean</th>
          <th>Highest</th><th class="name">at</th>
          <xsl:if test="$aggregated"><th>Lowest high</th></xsl:if>
          <th>Lowest</th><th class="name">at</th>
          <xsl:if test="$aggregated"><th>Highest low</th></xsl:if>
          <th>Rise in 3 h</th><th>Fall in 3 h</th>
        </tr>
        <xsl:for-each select="$measured">
          <tr>
            <td class="name"><xsl:value-of select="translate(name(), '_', ' ')"/></td>
            <td class="name"><xsl:call-template name="probe-unit"/></td>
            <xsl:call-template name="cell"><xsl:with-param name="value" select="@mean"/></xsl:call-template>
            <xsl:call-template name="cell"><xsl:with-param name="value" select="@max"/><xsl:with-param name="time" select="@max-date-text"/><xsl:with-param name="timed" select="true()"/></xsl:call-template>
            <xsl:if test="$aggregated"><xsl:call-template name="cell"><xsl:with-param name="value" select="@minmax"/></xsl:call-template></xsl:if>
            <xsl:call-template name="cell"><xsl:with-param name="value" select="@min"/><xsl:with-param name="time" select="@min-date-text"/><xsl:with-param name="timed" select="true()"/></xsl:call-template>
            <xsl:if test="$aggregated"><xsl:call-template name="cell"><xsl:with-param name="value" select="@maxmin"/></xsl:call-template></xsl:if>
            <xsl:call-template name="cell"><xsl:with-param name="value" select="@max-pos-var"/></xsl:call-template>
            <xsl:call-template name="cell"><xsl:with-param name="value" select="@max-neg-var"/></xsl:call-template>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:if>
    <xsl:if test="$absent">
      <p class="note">
        <xsl:text>Sensors without any value in this period, not shown: </xsl:text>
        <xsl:for-each select="$absent">
          <xsl:if test="position() != 1">, </xsl:if>
          <xsl:value-of select="translate(name(), '_', ' ')"/>
        </xsl:for-each>
        <xsl:text>.</xsl:text>
      </p>
    </xsl:if>
  </xsl:template>

  <xsl:template match="/statistics">
    <html>
      <head>
        <title>Whole history</title>
        <xsl:call-template name="style"/>
      </head>
      <body>
        <h1>Whole history</h1>
        <xsl:call-template name="summary"/>
        <xsl:call-template name="wind"/>
        <xsl:call-template name="probes"/>
        <div class="graph"><img src="graph-full-1.jpg" alt="" onerror="this.style.display='none'"/></div>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
