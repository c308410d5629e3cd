-- The 18 tables of the SQL script of a local network, for the tests: one
-- configuration per name, every other row belongs to a configuration.
create table zef_kelo_local_configurations (
  conf_id integer primary key, conf_name text not null unique,
  sigma_apr double precision, conf_pr double precision, tol_abs double precision,
  sigma_act text not null check (sigma_act in ('apriori', 'aposteriori')),
  axes_xy text not null, angles text not null, ang_units integer not null,
  cov_band integer not null, algorithm text, epoch double precision,
  latitude double precision, ellipsoid text);
create table zef_kelo_local_descriptions (
  conf_id integer not null references zef_kelo_local_configurations,
  indx integer not null, text text not null, primary key (conf_id, indx));
create table zef_kelo_local_points (
  conf_id integer not null references zef_kelo_local_configurations,
  id text not null, x double precision, y double precision, z double precision,
  txy text check (txy in ('fixed', 'adjusted', 'constrained')),
  tz text check (tz in ('fixed', 'adjusted', 'constrained')), primary key (conf_id, id));
create table zef_kelo_local_clusters (
  conf_id integer not null references zef_kelo_local_configurations,
  ccluster integer not null, dim integer not null, band integer not null, tag text not null,
  primary key (conf_id, ccluster));
create table zef_kelo_local_covmat (
  conf_id integer not null, ccluster integer not null, rind integer not null,
  cind integer not null, val double precision,
  primary key (conf_id, ccluster, rind, cind),
  foreign key (conf_id, ccluster) references zef_kelo_local_clusters);
create table zef_kelo_local_obs (
  conf_id integer not null, ccluster integer not null, indx integer not null,
  tag text not null, from_id text not null, to_id text not null, to_id2 text,
  val double precision, dist double precision, from_dh double precision,
  to_dh double precision, to_dh2 double precision, rejected integer not null,
  primary key (conf_id, ccluster, indx),
  foreign key (conf_id, ccluster) references zef_kelo_local_clusters);
create table zef_kelo_local_coordinates (
  conf_id integer not null, ccluster integer not null, indx integer not null,
  id text not null, x double precision, y double precision, z double precision,
  rejected integer not null, primary key (conf_id, ccluster, indx),
  foreign key (conf_id, ccluster) references zef_kelo_local_clusters);
create table zef_kelo_local_vectors (
  conf_id integer not null, ccluster integer not null, indx integer not null,
  from_id text not null, to_id text not null, dx double precision, dy double precision,
  dz double precision, from_dh double precision, to_dh double precision,
  rejected integer not null, primary key (conf_id, ccluster, indx),
  foreign key (conf_id, ccluster) references zef_kelo_local_clusters);
create table zef_kelo_local_adj_network_general_parameters (
  conf_id integer primary key references zef_kelo_local_configurations,
  klversion text not null, algorithm text, compiler text not null, epoch double precision,
  axes text not null, angles text not null);
create table zef_kelo_local_adj_coordinates_summary (
  conf_id integer primary key references zef_kelo_local_configurations,
  adj_xyz integer, adj_xy integer, adj_z integer, con_xyz integer, con_xy integer,
  con_z integer, fix_xyz integer, fix_xy integer, fix_z integer);
create table zef_kelo_local_adj_observations_summary (
  conf_id integer primary key references zef_kelo_local_configurations,
  distances integer, directions integer, angles integer, xyz_coords integer,
  h_diffs integer, z_angles integer, s_dists integer, vectors integer, azimuths integer);
create table zef_kelo_local_adj_project_equations (
  conf_id integer primary key references zef_kelo_local_configurations,
  equations integer, unknowns integer, deg_freedom integer, defect integer,
  sum_squares double precision, connected integer);
create table zef_kelo_local_adj_standard_deviation (
  conf_id integer primary key references zef_kelo_local_configurations,
  apriori double precision, aposteriori double precision, used text,
  probability double precision, ratio double precision, rlower double precision,
  rupper double precision, passed integer, conf_scale double precision);
create table zef_kelo_local_adj_coordinates (
  conf_id integer not null references zef_kelo_local_configurations,
  indx integer not null, id text not null, x double precision, y double precision,
  z double precision, txy text, tz text, x_approx double precision,
  y_approx double precision, z_approx double precision, primary key (conf_id, id));
create table zef_kelo_local_adj_orientation_shifts (
  conf_id integer not null references zef_kelo_local_configurations,
  indx integer not null, id text not null, approx double precision, adj double precision,
  primary key (conf_id, indx));
create table zef_kelo_local_adj_covmat (
  conf_id integer not null references zef_kelo_local_configurations,
  rind integer not null, cind integer not null, val double precision,
  primary key (conf_id, rind, cind));
create table zef_kelo_local_adj_original_indexes (
  conf_id integer not null references zef_kelo_local_configurations,
  indx integer not null, adj_indx integer not null, primary key (conf_id, indx));
create table zef_kelo_local_adj_observations (
  conf_id integer not null references zef_kelo_local_configurations,
  indx integer not null, obs_type text not null, from_id text not null, to_id text,
  to_id2 text, obs double precision, adj double precision, angular integer,
  stdev double precision, qrr double precision, f double precision,
  std_resid double precision, err_obs double precision, err_adj double precision,
  primary key (conf_id, indx));
